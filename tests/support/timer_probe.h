#pragma once
// Whether a program timer runs and how long until its next tick, read from the
// QTimer it holds as its child.
#include <stdexcept>

#include <QTimer>

#include "shell/timer.h"

namespace korvel::test {

inline const QTimer& ticker(const Timer& t)
{
    const auto* q = t.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!q) throw std::logic_error("the timer holds no QTimer");
    return *q;
}

inline bool isTicking(const Timer& t) { return ticker(t).isActive(); }
// -1 when not ticking.
inline int remainingTime(const Timer& t) { return ticker(t).remainingTime(); }

}  // namespace korvel::test
