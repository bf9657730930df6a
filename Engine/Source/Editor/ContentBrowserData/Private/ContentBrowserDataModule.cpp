#include "Modules/ModuleManager.h"

// Loaded by name; the content browser's data sources live with the content browser.
IMPLEMENT_MODULE(FDefaultModuleImpl, ContentBrowserData)
