// SPDX-License-Identifier: GPL-3.0-or-later
// The input device list: one entry per wave-input device, in identifier order, rebuilt each
// time it is about to be used. The selection follows its device by the backend's own name for
// it, across every rebuild, so that Start never records a device the user did not choose; only
// where there is nothing to follow (nothing selected yet, a device without such a name) does it
// keep its position.
#include "app/Form1.h"

#include "platform/mmsystem/Driver.h"

#include <cstring>

void TForm1::RefreshDeviceList() {
    auto p = UINT(DeviceSelectCombo->ItemIndex()); // -1, nothing selected, wraps to the largest
    rebuildingDeviceList = true;
    DeviceSelectCombo->clear();
    const UINT n = waveInGetNumDevs();
    for (UINT k = 0; k < n; ++k) {
        WAVEINCAPSA caps;
        std::memset(&caps, 0, sizeof caps);
        // Positions must keep matching identifiers, so a device that cannot be asked still
        // gets its entry.
        if (waveInGetDevCapsA(k, &caps, sizeof caps) != MMSYSERR_NOERROR)
            std::strcpy(caps.szPname, "Unknown device");
        caps.szPname[sizeof caps.szPname - 1] = '\0';
        mmsystem::InputDevice device;
        mmsystem::GetInputDevice(k, device);
        DeviceSelectCombo->addItem(QString::fromUtf8(caps.szPname),
                                   QString::fromStdString(device.ServerName));
    }
    if (chosenDevice) {
        // Gone, nothing is selected: Start then says so rather than record another device.
        DeviceSelectCombo->SetItemIndex(
            DeviceSelectCombo->findData(QString::fromStdString(*chosenDevice)));
    } else {
        // One unsigned comparison: with devices, -1 and anything past the end become the last
        // entry; with none, n - 1 wraps and nothing can be selected.
        if (n - 1 < p)
            p = n - 1;
        DeviceSelectCombo->SetItemIndex(int(p));
    }
    rebuildingDeviceList = false;
    if (!chosenDevice)
        DeviceSelectComboChange(DeviceSelectCombo);
}

bool TForm1::ChosenDeviceGone() const {
    return chosenDevice && DeviceSelectCombo->ItemIndex() < 0;
}

void TForm1::DeviceSelectComboChange(QObject*) {
    if (rebuildingDeviceList)
        return;
    const QString name = DeviceSelectCombo->currentData().toString();
    if (DeviceSelectCombo->ItemIndex() >= 0 && !name.isEmpty())
        chosenDevice = name.toStdString();
    else
        chosenDevice.reset();
}

void TForm1::DeviceSelectComboEnter(QObject*) {
    RefreshDeviceList();
}

void TForm1::DeviceSelectComboDropDown(QObject*) {
    RefreshDeviceList();
}
