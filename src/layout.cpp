/*
 * Turns the declared layout rows into Qt fonts and graphic labels on a surface. Each label's click
 * and mouse-move handlers are bound by name through a Binder that looks them up in the caller's
 * map of handlers; a name missing from that map ends the program with qFatal.
 */
#include "layout.h"

#include <QtGlobal>

namespace layout {

QFont fontOf(const Font& font)
{
    QFont result(QString::fromLatin1(font.family));
    result.setPixelSize(font.pixelSize);
    // Bold and BoldItalic are both bold, and only BoldItalic is italic.
    result.setBold(font.style != Regular);
    result.setItalic(font.style == BoldItalic);
    return result;
}

QString utf8(const char8_t* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

forms::Handler Binder::operator()(const std::string& name) const
{
    const auto found = handlers_.find(name);
    // qFatal ends the process, so the return below never reads an end iterator.
    if (found == handlers_.end())
        qFatal("the layout binds %s, which has no handler", name.c_str());
    return found->second;
}

forms::Label& addLabel(forms::GraphicLayer& surface, const LabelLayout& row, const Binder& bind)
{
    forms::Label& label = surface.add<forms::Label>(row.name, row.rect);
    label.transparent = !row.fill.has_value();
    label.color = row.fill.value_or(Qt::transparent);
    label.font = fontOf(row.font);
    label.fontColor = row.font.color;
    label.wordWrap = row.flags & WordWrap;
    label.anchors = row.anchors;
    label.constraints = row.constraints;
    if (row.flags & Link) {
        label.kind = forms::Label::Kind::Link;
        label.SetCursor(Qt::PointingHandCursor);
    }
    // A row with both Link and StatusLine ends up a status line, since this kind is set last, but
    // it keeps the pointing-hand cursor.
    if (row.flags & StatusLine)
        label.kind = forms::Label::Kind::StatusLine;
    label.SetCaption(utf8(row.text));
    if (row.onClick)
        label.OnClick = bind(row.onClick);
    if (row.onMouseMove)
        label.OnMouseMove = bind(row.onMouseMove);
    return label;
}

}  // namespace layout
