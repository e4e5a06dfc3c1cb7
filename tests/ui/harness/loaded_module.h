// A host for the tests through the built module: it loads the module as the host application
// does, creates one effect with a recording callback, drives it only through its table (entered
// on a 4-byte aligned stack) and plays the user on the dialog window that GetWindow returns.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "tests/ui/harness/ui_driver.h"

#ifndef _WIN32
#include "platform/headless/headless_driver.h"
#endif

class UiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Open(PluginModule::DefaultPath())) << module.error();
    effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
    ASSERT_NE(effect, nullptr);
    host.Adopt(effect);
    proxy = std::make_unique<EffectProxy>(effect, 4);
    dialog = proxy->GetWindow();
    ASSERT_NE(dialog, nullptr);
#ifdef _WIN32
    ui = MakeUiDriver();
#else
    ui = MakeUiDriver(HeadlessOpsOf(dialog));
#endif
  }
  void TearDown() override {
    if (proxy != nullptr && effect != nullptr) proxy->Destroy(1);
    if (proxy != nullptr) {
      EXPECT_EQ(proxy->stackErrors, 0) << proxy->lastStackError;
    }
  }
  void* Item(int32_t id) { return ui->Item(dialog, id); }

  PluginModule module;
  RecordingHost host;
  TeskEffect* effect = nullptr;
  std::unique_ptr<EffectProxy> proxy;
  void* dialog = nullptr;
  std::unique_ptr<UiDriver> ui;
};
