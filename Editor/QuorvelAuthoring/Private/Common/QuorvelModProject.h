#pragma once

#include "CoreMinimal.h"

// The Mod project the editor was opened on ("-QuorvelProject=<Mod.qvelproject>").
namespace QuorvelModProject
{
	inline constexpr const TCHAR* ProjectFileName = TEXT("Mod.qvelproject");

	// The absolute project file named by "QuorvelProject=" when its file name is "Mod.qvelproject"
	// (any case) and it exists; else empty.
	FString GetModProjectFile();
	// "modType" of the project is "translation" (any case); false for a missing or broken file.
	bool IsTranslationMod();
	// "manifest.template.json" beside the project file; empty without a project.
	FString GetManifestTemplatePath();
	// The Mod's source package: the string "source" of ".source-state.json" beside the project
	// file; empty without a project, a readable object or a string there.
	FString GetSourcePackagePath();
	// The same for the project file ProjectFile.
	FString ReadSourcePackagePath(const FString& ProjectFile);
}
