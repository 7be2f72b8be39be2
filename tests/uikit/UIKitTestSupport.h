#pragma once

// What the layer's tests share: one QApplication for the test program, made before the first
// test and gone after the last, and input helpers for real widgets.

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIKit.h"

namespace uikit_test {

// Lets every deferred release and queued call run.
void settle();

// Presses at `from`, moves in steps to `to` with the button held, releases there.
void drag(QWidget* widget, QPoint from, QPoint to, int steps = 12);

// The viewport of a table, which takes the presses on its rows.
QWidget* viewportOf(UITableView& table);

// A window with a plain controller in it, shown offscreen.
struct Host {
    std::shared_ptr<UIWindow> window;
    explicit Host(std::shared_ptr<UIViewController> root);
    ~Host();
};

}  // namespace uikit_test
