#pragma once

#include "CoreMinimal.h"
#include "Misc/ConfigCacheIni.h"

// Saves which files the config system names (GEngineIni and the others) and restores exactly those
// names at the end of the scope, dropping every file cached meanwhile so that the next use reads
// the restored files from disk. A test that points the config system at folders of its own holds
// one, so the tests after it see the config system as it was.
class FScopedConfigSystem
{
public:
	FScopedConfigSystem()
	{
		for (int32 Index = 0; Index < NumNames; ++Index)
		{
			Saved[Index] = *Names()[Index];
		}
	}
	~FScopedConfigSystem()
	{
		if (GConfig)
		{
			TArray<FString> Cached;
			GConfig->GetConfigFilenames(Cached);
			for (const FString& File : Cached)
			{
				GConfig->UnloadFile(File);
			}
		}
		for (int32 Index = 0; Index < NumNames; ++Index)
		{
			*Names()[Index] = Saved[Index];
		}
	}
	FScopedConfigSystem(const FScopedConfigSystem&) = delete;
	FScopedConfigSystem& operator=(const FScopedConfigSystem&) = delete;

private:
	static constexpr int32 NumNames = 7;
	static FString* const* Names()
	{
		static FString* const Values[NumNames] = {&GEngineIni, &GGameIni, &GEditorIni, &GInputIni, &GEditorPerProjectIni, &GEditorSettingsIni, &GGameUserSettingsIni};
		return Values;
	}

	FString Saved[NumNames];
};
