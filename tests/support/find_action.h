#pragma once

#include <QAction>
#include <QWidget>

namespace testing_support {

// The window's menu item with this text (its "&" included); nothing when it has none.
inline QAction* FindAction(const QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

}  // namespace testing_support
