#pragma once

// MIDI ports that exist only in the test: devices come and go as the test
// says, opens and sends are recorded, and a device's messages are delivered
// from another thread, as a MIDI driver does.

#include "host/midi_port_service.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::test {

class FakeMidiPorts final : public MidiPortService {
public:
    bool midiPresent = true;
    QStringList inputNames;
    QStringList outputNames;
    QHash<QString, QString> refuseInput; // name → failure text
    QStringList log;                      // "open in X", "close out X", …
    std::vector<std::pair<QString, std::vector<std::uint8_t>>> sent;
    std::function<void()> onSend; // after each send is recorded

    bool available() const override { return midiPresent; }
    QStringList inputs() override { return midiPresent ? inputNames : QStringList(); }
    QStringList outputs() override { return midiPresent ? outputNames : QStringList(); }

    std::variant<Handle, QString> openInput(int index, Receive receive) override {
        if (index < 0 || index >= inputNames.size())
            return QStringLiteral("invalid port");
        const QString name = inputNames[index];
        if (refuseInput.contains(name))
            return refuseInput.value(name);
        log << QStringLiteral("open in ") + name;
        const Handle h = m_next++;
        m_inputs[h] = {name, std::move(receive)};
        return h;
    }
    std::variant<Handle, QString> openOutput(int index) override {
        if (index < 0 || index >= outputNames.size())
            return QStringLiteral("invalid port");
        log << QStringLiteral("open out ") + outputNames[index];
        const Handle h = m_next++;
        m_outputs[h] = outputNames[index];
        return h;
    }
    std::optional<QString> send(Handle output, const std::vector<std::uint8_t>& bytes) override {
        sent.emplace_back(m_outputs.at(output), bytes);
        if (onSend)
            onSend();
        return std::nullopt;
    }
    void closeInput(Handle input) override {
        log << QStringLiteral("close in ") + m_inputs.at(input).first;
        m_inputs.erase(input);
    }
    void closeOutput(Handle output) override {
        log << QStringLiteral("close out ") + m_outputs.at(output);
        m_outputs.erase(output);
    }

    int openInputs() const { return int(m_inputs.size()); }
    // The callback of the open input of that name, for a driver thread of the caller's.
    Receive receiverOf(const QString& name) const {
        for (const auto& [h, input] : m_inputs)
            if (input.first == name)
                return input.second;
        return {};
    }
    // The device plays these messages, from a driver thread of its own.
    void play(const QString& name, const std::vector<std::vector<std::uint8_t>>& messages) {
        std::vector<Receive> receivers;
        for (const auto& [h, input] : m_inputs)
            if (input.first == name)
                receivers.push_back(input.second);
        std::thread driver([&] {
            for (const auto& m : messages)
                for (const auto& r : receivers)
                    r(m);
        });
        driver.join();
    }
    // What was sent to a port, as "90 24 7f" texts.
    QStringList sentTo(const QString& name) const {
        QStringList out;
        for (const auto& [port, bytes] : sent) {
            if (port != name)
                continue;
            QStringList hex;
            for (const auto b : bytes)
                hex << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
            out << hex.join(u' ');
        }
        return out;
    }

private:
    std::map<Handle, std::pair<QString, Receive>> m_inputs;
    std::map<Handle, QString> m_outputs;
    Handle m_next = 1;
};

} // namespace vorn::test
