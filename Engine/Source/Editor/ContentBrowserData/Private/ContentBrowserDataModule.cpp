#include "ContentBrowserDataSubsystem.h"

#include "Modules/ModuleManager.h"

IContentBrowserDataModule& IContentBrowserDataModule::Get()
{
	static IContentBrowserDataModule Module;
	return Module;
}

// Loaded by name; the content browser's data sources live with the content browser.
IMPLEMENT_MODULE(FDefaultModuleImpl, ContentBrowserData)
