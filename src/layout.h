// The vocabulary in which the two windows declare their layouts.
#pragma once

#include "forms/control.h"

#include <QColor>
#include <QFont>

#include <map>
#include <optional>
#include <string>

namespace layout {

inline const QColor kYellow{255, 255, 0};

enum FontStyle { Regular, Bold, BoldItalic };

struct Font {
    const char* family;
    int pixelSize;  // the character height, without internal leading
    FontStyle style;
    QColor color;
};

QFont fontOf(const Font& font);
QString utf8(const char8_t* text);

// An opaque label's fill; a transparent label has none.
using Fill = std::optional<QColor>;
inline constexpr std::nullopt_t Transparent = std::nullopt;

enum LabelFlags { NoFlags = 0, WordWrap = 1, Link = 2, StatusLine = 4 };

struct LabelLayout {
    const char* name;
    QRect rect;
    Fill fill;
    Font font;
    const char8_t* text;
    int anchors = forms::kAnchorsLeftTop;
    forms::Constraints constraints = {};
    const char* onClick = nullptr;
    const char* onMouseMove = nullptr;
    int flags = NoFlags;
};

// Finds the handler that a layout binds by name; a name without a handler is a mistake in
// the layout.
class Binder {
public:
    explicit Binder(const std::map<std::string, forms::Handler>& handlers) : handlers_(handlers) {}
    forms::Handler operator()(const std::string& name) const;

private:
    const std::map<std::string, forms::Handler>& handlers_;
};

forms::Label& addLabel(forms::GraphicLayer& surface, const LabelLayout& row, const Binder& bind);

}  // namespace layout
