#pragma once

// An adapter of any kind for hub tests. Its opening, configuring and closing
// take `waitMs` of virtual time (none by default); it can be told to fail or
// throw at each step, and it records what the hub asked of it: a log of
// steps, what it rendered, what it sent, and the surfaces it holds
// "registered" (configured and not closed since).

#include "control/adapter.h"
#include "util/timer_service.h"

#include <coroutine>
#include <ostream>
#include <stdexcept>

namespace vorn::control {
inline void PrintTo(const Problem& p, std::ostream* os) {
    const auto text = [](const std::optional<QString>& t) { return t ? t->toStdString() : std::string("none"); };
    *os << "{" << text(p.surfaceId) << ", " << text(p.control) << ", " << text(p.kind) << ", " << p.message.toStdString()
        << "}";
}
} // namespace vorn::control

namespace vorn::test {

// Resumes the awaiting coroutine when the virtual time has moved on by ms.
struct VirtualWait {
    TimerService& timers;
    qint64 ms;
    bool await_ready() const noexcept { return ms <= 0; }
    void await_suspend(std::coroutine_handle<> h) { timers.after(ms, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
};

class FakeAdapter final : public control::Adapter {
public:
    enum class Trouble { None, Fails, Throws };

    FakeAdapter(QString kind, TimerService& timers) : m_kind(std::move(kind)), m_timers(timers) {}

    qint64 waitMs = 0;
    Trouble openTrouble = Trouble::None;
    Trouble configureTrouble = Trouble::None;
    bool throwElsewhere = false; // render, send, close and ports throw
    std::vector<control::Problem> problems; // what configure reports
    std::optional<control::RemoteInfo> remoteInfo;
    control::MidiPorts portList;

    QStringList log;                   // "open", "configure m1 m2", "close"
    QStringList rendered;              // "m1 note:36 Forest lit", "m1 cc:7 Master 0.5", "m1 note:40 none"
    QStringList sent;                  // texts sent to every client
    QList<QPair<quint64, QString>> sentTo; // texts sent to one client
    QStringList registered;            // surface ids configured and not closed since
    bool isOpen = false;
    int busy = 0;    // steps under way now
    int mostBusy = 0;
    control::AdapterHooks hooks;

    QString kind() const override { return m_kind; }

    QCoro::Task<control::Done> open(control::AdapterHooks given) override {
        Busy b(*this);
        log << QStringLiteral("open");
        co_await VirtualWait{m_timers, waitMs};
        if (openTrouble == Trouble::Throws)
            throw std::runtime_error("no port service");
        if (openTrouble == Trouble::Fails)
            co_return control::Failure{QStringLiteral("cannot open")};
        hooks = std::move(given);
        isOpen = true;
        co_return control::Ok{};
    }

    QCoro::Task<control::Result<std::vector<control::Problem>>> configure(std::vector<Ptr<Surface>> surfaces) override {
        Busy b(*this);
        QString line = QStringLiteral("configure");
        for (const auto& s : surfaces)
            line += QLatin1Char(' ') + s->id;
        log << line;
        co_await VirtualWait{m_timers, waitMs};
        if (configureTrouble == Trouble::Throws)
            throw std::runtime_error("configure threw");
        if (configureTrouble == Trouble::Fails)
            co_return control::Failure{QStringLiteral("configure failed")};
        registered.clear();
        for (const auto& s : surfaces)
            registered << s->id;
        co_return std::vector<control::Problem>(problems); // a copy: QCoro 0.8 moves from an lvalue
    }

    void render(const QString& surfaceId, const QString& control,
                const std::optional<control::ControlDisplay>& d) override {
        if (throwElsewhere)
            throw std::runtime_error("render threw");
        QString line = surfaceId + QLatin1Char(' ') + control + QLatin1Char(' ');
        if (!d)
            line += QStringLiteral("none");
        else
            line += d->label + (d->active ? QStringLiteral(" lit") : QString())
                  + (d->value ? QLatin1Char(' ') + QString::number(*d->value) : QString());
        rendered << line;
    }

    QCoro::Task<void> close() override {
        Busy b(*this);
        log << QStringLiteral("close");
        co_await VirtualWait{m_timers, waitMs};
        isOpen = false;
        registered.clear();
        if (throwElsewhere)
            throw std::runtime_error("close threw");
    }

    QCoro::Task<control::MidiPorts> ports() override {
        if (throwElsewhere)
            throw std::runtime_error("ports threw");
        co_return control::MidiPorts(portList);
    }

    QCoro::Task<control::Result<std::optional<control::RemoteInfo>>> info() override { co_return std::optional<control::RemoteInfo>(remoteInfo); }

    void send(std::optional<quint64> client, const QByteArray& bytes) override {
        if (throwElsewhere)
            throw std::runtime_error("send threw");
        const QString text = QString::fromUtf8(bytes);
        if (client)
            sentTo.append({*client, text});
        else
            sent << text;
    }

private:
    struct Busy {
        FakeAdapter& a;
        explicit Busy(FakeAdapter& adapter) : a(adapter) { a.mostBusy = std::max(a.mostBusy, ++a.busy); }
        ~Busy() { --a.busy; }
    };
    QString m_kind;
    TimerService& m_timers;
};

} // namespace vorn::test
