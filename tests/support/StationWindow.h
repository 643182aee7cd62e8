// The station's window for in-process tests: opened as the program opens
// it, and its buttons clicked as the operator clicks them.
#ifndef TESTS_SUPPORT_STATIONWINDOW_H
#define TESTS_SUPPORT_STATIONWINDOW_H

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "Tfreeze.h"
#include "support/TestApplication.h"

namespace test_support {

// Creates and shows the window; reports a failure when it is not exposed
// within 5 s. Call inside ASSERT_NO_FATAL_FAILURE.
inline void OpenStationWindow(Tfreeze*& form) {
  // What the program registers at its start, once for the test program.
  static const bool registered = (RegisterFreeze(), true);
  (void)registered;
  form = new Tfreeze(Application);
  form->Show();
  QWidget* window = form->Widget()->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
}

// Serves messages until the first frame has arrived (the control turns opaque).
inline bool WaitUntilLive(const Tfreeze* form) {
  return PumpUntil([form] { return form->Ceyes1->ControlStyle().Contains(csOpaque); });
}

inline void ClickButton(TButton* button) { static_cast<QPushButton*>(button->Widget())->click(); }

}  // namespace test_support

#endif
