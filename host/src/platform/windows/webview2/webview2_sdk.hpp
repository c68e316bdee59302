// The WebView2 SDK's interfaces, for the web view layer and its test double only. The build puts
// the SDK's include folder and a folder with an "EventToken.h" (which names mingw's
// <eventtoken.h>) on the include path.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <WebView2.h>
