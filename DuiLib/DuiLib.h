// Our small UI kit: windows whose control trees come from skin XML in an encrypted ZIP archive.
//   UIWindow.h    the window base (class registration, creation, modal loops)
//   UIManager.h   one tree hosted in one window: layout, painting, mouse routing, notifications
//   UIBuilder.h   skin XML to control tree
//   UIControl.h   the controls (state, layout, hit-testing)
//   UIRender.h    painting helpers
#pragma once

#include "UIBuilder.h"
#include "UIControl.h"
#include "UIManager.h"
#include "UIRender.h"
#include "UIString.h"
#include "UIWindow.h"
