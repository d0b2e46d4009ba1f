// The vocabulary shared by the worker side of a progress window and its
// dialog thread: message numbers, display and stop types, and the records
// whose addresses travel in a message's parameters. The two sides exchange
// nothing else.
#pragma once

#include "util/ProgramNames.h"

#include <cstddef>
#include <cstdint>

// Messages to the dialog, except where marked "to the reply window".
enum : uint32_t {
  kMsgMoveProgress = 3025,         // percent done; upper bound (-1: none)
  kMsgStopProgress = 3026,         // none
  kMsgInformProgress = 3027,       // ProgressTextRecord*; display type (sent)
  kMsgActionFailed = 3028,         // none
  kMsgStartProgress = 3029,        // timer interval; progress increment
  kMsgCanceled = 3030,             // to the reply window
  kMsgSendInitData = 3031,         // reply loop*; ProgressInitData*
  kMsgCompletedInit = 3032,        // to the reply window
  kMsgShowCancelButton = 3034,     // 1 shows, other values hide
  kMsgExit = 3035,                 // to the reply window
  kMsgShowWindow = 3036,           // show command
  kMsgCalcPercentOnFileSize = 3038,  // expected total size; bound
};

// Window-system messages the dialog answers as well.
enum : uint32_t {
  kMsgClose = 0x0010,    // WM_CLOSE: end the dialog
  kMsgCommand = 0x0111,  // WM_COMMAND: wParam is the command id
};

// Command ids that mean "Cancel": the dialog's own button and the standard id.
constexpr int kCmdCancelButton = 5097;
constexpr int kCmdStandardCancel = 2;

// Show commands of kMsgShowWindow (the SW_* values that matter here).
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMinimize = 6;
constexpr int kShowMinNoActive = 7;

// The registered message every top-level window of the program closes on.
constexpr const char* kExitNowMessageName = kMsgExitNow;

// What a text is for.
enum pmDisplayType : int {
  pmMainLine = 0,    // shortened in the middle when the dialog shows paths
  pmSecondLine = 1,  // kept; the time estimate is appended to it
  pmTitle = 2,
  pmStatusLine = 3,  // second line, replaced again at the next timer tick
  pmSizeFile = 4,    // file whose growing size measures progress
};

enum eStopType : int {
  esFailed = 0,  // failed or canceled
  esSucceeded = 1,
};

// A text handed over by a synchronous send: it lives on the sender's stack
// until the dialog has handled the message.
struct ProgressTextRecord {
  size_t length = 0;
  const char* data = nullptr;
};

// How a window is opened (CDlgProgress::Init), each switch by name.
struct ProgressOptions {
  int timerMs = 1000;          // interval of the window's timer
  bool showCancel = true;      // a Cancel button
  int estimateThreshold = -1;  // percent from which a time estimate shows; -1: none
  bool extraSwitch = false;
  bool ellipsisPaths = false;  // the main line holds paths, shortened in the middle
  bool allowBackwards = false; // the bar may move backwards
  bool lastSwitch = false;
};

// Start-up options of the dialog, given to Init5 and PreInit. The dialog
// copies them when they arrive.
struct ProgressInitData {
  int timerMs = 1000;
  bool showCancel = true;
  int estimateThreshold = -1;  // percent; -1: no time estimate
  bool extraSwitch = false;
  bool ellipsisPaths = false;  // main line holds paths
  bool allowBackwards = false;
  bool lastSwitch = false;
  uint32_t colors[5] = {0, 0, 0, 0, 0};
  bool colorsSet = false;
};
