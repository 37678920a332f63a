/*
 * Checks is_quit_key over a table of GDK key values and modifier masks: Ctrl with q quits even
 * with Caps Lock or Num Lock set, while adding Shift or Alt, dropping Ctrl or pressing another key
 * does not.
 */
#include <gtest/gtest.h>

#include "app/window_events.h"

namespace tw {
namespace {

TEST(QuitKey, OnlyCtrlQWithoutShiftOrAltQuits) {
  struct Case {
    guint keyval;
    unsigned state;
    bool quits;
  };
  const Case cases[] = {
      {GDK_KEY_q, GDK_CONTROL_MASK, true},
      {GDK_KEY_Q, GDK_CONTROL_MASK | GDK_LOCK_MASK, true},  // Caps Lock on
      {GDK_KEY_q, GDK_CONTROL_MASK | GDK_MOD2_MASK, true},  // Num Lock on
      {GDK_KEY_Q, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false},
      {GDK_KEY_q, GDK_CONTROL_MASK | GDK_MOD1_MASK, false},
      {GDK_KEY_q, 0, false},
      {GDK_KEY_w, GDK_CONTROL_MASK, false},
  };
  // On failure the key value and raw state are printed, which identifies the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(is_quit_key(c.keyval, static_cast<GdkModifierType>(c.state)), c.quits) << c.keyval << " state " << c.state;
}

}  // namespace
}  // namespace tw
