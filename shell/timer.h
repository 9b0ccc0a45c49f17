#pragma once
// The programs' timer, as the fetch intervals need it.
#include <QObject>
#include <QTimer>

namespace korvel {

// Interval 0 never ticks though the timer stays enabled (0 turns fetching
// off); enabling, or a different interval, restarts the count; the interval
// it already has changes nothing, so saving unchanged settings leaves the
// next check where it was.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, unsigned intervalMs = 1000, bool enabled = true);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    unsigned interval() const { return interval_; }
    void setInterval(unsigned ms);

signals:
    void timeout();

private:
    void apply();
    QTimer timer_{this};  // a child, so that it shows in the object tree
    bool enabled_;
    unsigned interval_;
};

}  // namespace korvel
