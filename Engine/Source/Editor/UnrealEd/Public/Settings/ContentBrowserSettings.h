#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "ContentBrowserSettings.generated.h"

// The content browser's display preferences (per project and user). Plugin folders also have an
// override for one run, which shows them without changing the saved preference.
UCLASS(Config = EditorPerProjectUserSettings)
class UNREALED_API UContentBrowserSettings : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(Config, EditAnywhere, Category = "Content Browser")
	bool DisplayCppFolders = true;

	UPROPERTY(Config, EditAnywhere, Category = "Content Browser")
	bool DisplayPluginFolders = true;

	bool GetDisplayPluginFolders(bool bExcludeOverride = false) const { return (!bExcludeOverride && bOverrideDisplayPluginFolders) || DisplayPluginFolders; }
	void SetDisplayPluginFolders(bool bInDisplay, bool bOverride = false)
	{
		(bOverride ? bOverrideDisplayPluginFolders : DisplayPluginFolders) = bInDisplay;
	}
	bool GetDisplayCppFolders() const { return DisplayCppFolders; }
	void SetDisplayCppFolders(bool bInDisplay) { DisplayCppFolders = bInDisplay; }

	// The settings changed: counted so that listeners (and tests) see each notice.
	void PostEditChange() { ++ChangeNotices; }
	int32 GetChangeNotices() const { return ChangeNotices; }

private:
	bool bOverrideDisplayPluginFolders = false;
	int32 ChangeNotices = 0;
};
