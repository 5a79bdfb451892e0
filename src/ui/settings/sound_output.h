#pragma once

// The settings' "Sound output": the device the desk plays on ("Default
// output" or a device by its name and host API), stored under
// "vorn:output-device" and applied at once, "Look again" to list the
// devices anew, and under it what the desk plays on now (driver, device,
// rate, latency, underruns, the longest render), with why it is silent or
// what it had to change, when it did. The devices are listed each time the
// section is shown, and on "Look again".
//
// Threading: GUI thread; the devices are listed on a worker.

#include "audio/audio_context.h"
#include "audio/device_driver.h"
#include "playback/player_state.h"
#include "util/observable.h"
#include "util/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vorn {

class Preferences;

// What the section needs of the player.
struct OutputControl {
    Observable<PlayerState>* player = nullptr;
    std::function<QCoro::Task<std::vector<OutputDevice>>()> devices;
    std::function<void(const QString& name)> choose;
};

// "JACK", "PortAudio", "None: the desk keeps time in silence", or the name as it is.
QString driverText(const QString& driver);
// "5.3 ms", with " (larger buffer)" when it runs at its high-latency setting.
QString latencyText(const OutputInfo& info);
// "2.1 ms; this minute's 99.9th percentile 0.4 ms".
QString renderText(const OutputInfo& info);

class SoundOutputSection : public QWidget {
    Q_OBJECT
public:
    SoundOutputSection(OutputControl control, Preferences& prefs, QWidget* parent = nullptr);
    ~SoundOutputSection() override;

    QComboBox* deviceList() const { return m_list; }
    QPushButton* lookAgain() const { return m_again; }
    // The value shown beside a row's label ("Driver", "Device", …).
    QString value(const QString& label) const;
    QStringList warnings() const;
    // Lists the devices again (also each time the section is shown).
    void list();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDevices(const std::vector<OutputDevice>& devices);
    void follow(const OutputInfo& info);
    void restyle();

    OutputControl m_control;
    Preferences& m_prefs;
    QComboBox* m_list = nullptr;
    QPushButton* m_again = nullptr;
    QVBoxLayout* m_warnings = nullptr;
    std::vector<std::pair<QString, QLabel*>> m_values;
    std::uint64_t m_listing = 0;
    Subscription m_sub;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn
