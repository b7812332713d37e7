#pragma once
// A fixture for tests of the running main window with cameras: fresh settings and
// camera stores, the camera bars' cores, and a main frame made on first use.
// Whatever it connected is stopped at the end.

#include "app/Config.h"
#include "app/StartupState.h"
#include "cameras/NetworkCamera.h"
#include "support/CameraStores.h"
#include "support/widgets/ModalCatcher.h"
#include "ui/MainFrame.h"
#include "video/bars/AnaCamCtlBarCore.h"
#include "video/bars/CameraCtlBarCore.h"
#include "video/network/CamSlotTable.h"
#include "video/screens/ScreenState.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

class CameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(CConfig::SettingsPath());
        testenv::FreshCameraStores();
        g_CamSlot.Create();  // the last test's StopAll took its command threads for good
        theCameraCtlBarCore.Create();
        theAnaCamCtlBarCore.Create();
        CConfig().Load();
        g_bInitDlgShowing = 0;
    }
    void TearDown() override {
        m_frame.reset();
        g_CamSlot->StopAll();
        // The analog bar's destroy step stops its readers and leaves their slots.
        for (int i = 0; i < CCamSlotTable::kSlots; ++i)
            if ((*g_CamSlot)[i].analog.load() == 1) g_CamSlot->FreeAnalog(i);
        CAnalogFrameWriter::EndRetired(std::chrono::seconds(10));
        for (ScreenState& s : g_ViewSlot) s.Reset();
    }

    // A network camera on loopback that the tests connect to.
    static CNCamera NetworkCamera(const std::string& name, std::uint16_t port, int model, int number) {
        CNCamera c;
        c.name = name;
        c.address = "127.0.0.1";
        c.port = port;
        c.displayRate = 5;
        c.recordRate = 1;
        c.status = 0x10;
        c.number = number;
        c.model = model;
        return c;
    }
    // The cameras that the network camera bar loads when the main frame is made.
    static void StoreNetworkCameras(const std::vector<CNCamera>& cameras) {
        theNetworkCamera->SetData(cameras);
        theNetworkCamera.Create();
    }

    CMainFrame& Frame() {
        if (!m_frame) {
            m_frame = std::make_unique<CMainFrame>();
            m_frame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        }
        return *m_frame;
    }

    ModalCatcher m_modals;
    std::unique_ptr<CMainFrame> m_frame;
};
