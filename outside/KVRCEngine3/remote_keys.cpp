#include "outside/KVRCEngine3/remote_keys.h"

#include <linux/input-event-codes.h>

#include <utility>

namespace rc {

namespace {

// A remote's transport and volume keys, as the kernel's remote keymaps and HID consumer pages
// report them, by their application-command codes.
constexpr std::pair<uint16_t, uint32_t> kAppCommands[] = {
    {KEY_BACK, 1},          {KEY_FORWARD, 2},       {KEY_REFRESH, 3},      {KEY_STOP, 4},
    {KEY_SEARCH, 5},        {KEY_BOOKMARKS, 6},     {KEY_HOMEPAGE, 7},     {KEY_MUTE, 8},
    {KEY_VOLUMEDOWN, 9},    {KEY_VOLUMEUP, 10},     {KEY_NEXTSONG, 11},    {KEY_PREVIOUSSONG, 12},
    {KEY_STOPCD, 13},       {KEY_PLAYPAUSE, 14},    {KEY_MAIL, 15},        {KEY_MEDIA, 16},
    {KEY_PROG1, 17},        {KEY_PROG2, 18},        {KEY_BASSBOOST, 20},   {KEY_MICMUTE, 24},
    {KEY_HELP, 27},         {KEY_FIND, 28},         {KEY_NEW, 29},         {KEY_OPEN, 30},
    {KEY_CLOSE, 31},        {KEY_SAVE, 32},         {KEY_PRINT, 33},       {KEY_UNDO, 34},
    {KEY_REDO, 35},         {KEY_COPY, 36},         {KEY_CUT, 37},         {KEY_PASTE, 38},
    {KEY_REPLY, 39},        {KEY_FORWARDMAIL, 40},  {KEY_SEND, 41},        {KEY_PLAY, 46},
    {KEY_PLAYCD, 46},       {KEY_PAUSECD, 47},      {KEY_RECORD, 48},      {KEY_FASTFORWARD, 49},
    {KEY_REWIND, 50},       {KEY_CHANNELUP, 51},    {KEY_CHANNELDOWN, 52},
};

// The rest of a media-centre remote: digits, navigation, the guide and the coloured keys.
constexpr uint16_t kMediaCentreKeys[] = {
    KEY_NUMERIC_0, KEY_NUMERIC_1, KEY_NUMERIC_2, KEY_NUMERIC_3, KEY_NUMERIC_4,    KEY_NUMERIC_5,
    KEY_NUMERIC_6, KEY_NUMERIC_7, KEY_NUMERIC_8, KEY_NUMERIC_9, KEY_NUMERIC_STAR, KEY_NUMERIC_POUND,
    KEY_CLEAR,     KEY_OK,        KEY_ENTER,     KEY_UP,        KEY_DOWN,         KEY_LEFT,
    KEY_RIGHT,     KEY_EPG,       KEY_INFO,      KEY_TV,        KEY_DVD,          KEY_VIDEO,
    KEY_AUDIO,     KEY_CAMERA,    KEY_PVR,       KEY_RADIO,     KEY_TEXT,         KEY_SUBTITLE,
    KEY_RED,       KEY_GREEN,     KEY_YELLOW,    KEY_BLUE,      KEY_EXIT,         KEY_MENU,
    KEY_ZOOM,
};
constexpr uint32_t kFirstMediaCentreCode = 10001;
static_assert(sizeof kMediaCentreKeys / sizeof kMediaCentreKeys[0] <= 66, "media-centre codes end at 10066");

}  // namespace

uint32_t RemoteKeyCode(uint16_t linuxKey) {
  for (const auto& [key, code] : kAppCommands) {
    if (key == linuxKey) return code;
  }
  uint32_t code = kFirstMediaCentreCode;
  for (uint16_t key : kMediaCentreKeys) {
    if (key == linuxKey) return code;
    ++code;
  }
  return 0;
}

}  // namespace rc
