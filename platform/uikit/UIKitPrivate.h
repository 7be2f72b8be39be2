#pragma once

// Shared internals of the UIKit-shaped layer: conversions to Qt's types, and holding objects
// until the event loop is idle again (so that a widget is never deleted while it handles the
// event that let go of its view).

#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QFont>
#include <QString>

#include "UIColor.h"
#include "UIFont.h"
#include "UIKitTypes.h"

class QWidget;
class UIView;

namespace uikit {

QColor toQColor(const UIColor& color);
QColor toQColor(const std::shared_ptr<UIColor>& color, const QColor& fallback);
QFont toQFont(const UIFont& font);
QFont toQFont(const std::shared_ptr<UIFont>& font, double fallbackPoints);
QString toQString(const std::string& utf8);
std::string fromQString(const QString& text);
Qt::Alignment toQtAlignment(NSTextAlignment alignment);

// Keeps `object` alive until control is back in the event loop (or the toolkit shuts down).
void keepUntilIdle(std::shared_ptr<const void> object);
// Releases everything kept so far.
void drainPending();
// Runs `routine` when the current application object is destroyed, before its widgets go.
void atToolkitShutdown(void (*routine)());

// Lays `view`'s widget over the whole of `container` and keeps it so as the container resizes.
void placeOver(QWidget* container, UIView& view);
// Takes the keyboard focus from any widget within `w`.
void dropFocusWithin(QWidget* w);
// Takes `view`'s widget off the screen (it stays alive with its view).
void takeOffScreen(UIView& view);

// UIKit's standard look.
inline const QColor kTint{0, 122, 255};
inline const QColor kDestructive{255, 59, 48};
inline const QColor kSeparator{200, 199, 204};
inline const QColor kSecondaryText{109, 109, 114};
inline const QColor kGroupedBackground{242, 242, 247};
constexpr double kSystemFontSize = 17;
constexpr int kAnimationMs = 300;

}  // namespace uikit
