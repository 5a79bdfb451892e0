/*
 * Gives the optional adapter operations defaults that wait for nothing: the tasks finish with
 * success or an empty value, and render() and send() drop what they get, so a subclass overrides
 * just what it supports.
 */
#include "control/adapter.h"

namespace vorn::control {

QCoro::Task<Done> Adapter::open(AdapterHooks) { co_return Ok{}; }

QCoro::Task<Result<std::vector<Problem>>> Adapter::configure(std::vector<Ptr<Surface>>) {
    co_return std::vector<Problem>{};
}

void Adapter::render(const QString&, const QString&, const std::optional<ControlDisplay>&) {}

QCoro::Task<void> Adapter::close() { co_return; }

QCoro::Task<MidiPorts> Adapter::ports() { co_return MidiPorts{}; }

QCoro::Task<Result<std::optional<RemoteInfo>>> Adapter::info() { co_return std::optional<RemoteInfo>{}; }

void Adapter::send(std::optional<quint64>, const QByteArray&) {}

} // namespace vorn::control
