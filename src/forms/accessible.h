// What a screen reader learns of our windows. Qt describes its own widgets (the keys, the text
// view, the panel's frame); the windows and the graphic controls they paint are described here.
// Qt asks for none of this until an accessibility client is present, and every change event
// below returns at once while there is none.
#pragma once

#include <QString>

class QWidget;

namespace forms {

class GraphicControl;

// Installs the factory of our interfaces; does nothing the second time.
void installAccessibility();

// A caption spaced out letter by letter for the eye ("С м а й л и к и", words three spaces
// apart) as the words it spells; any other text as it is.
QString readableText(const QString& text);

// Tells the screen reader what changed: a label's caption, whether a graphic control shows, which
// graphic controls of a surface a windowed control above them covers after it was shown, hidden,
// moved or resized, a window's caption.
void notifyCaptionChanged(GraphicControl& control);
void notifyVisibilityChanged(GraphicControl& control);
void notifyCoverageChanged(QWidget* surface);
void notifyNameChanged(QWidget& window);

}  // namespace forms
