#pragma once

#include "CoreMinimal.h"

// One row of the translation workbench as a snapshot: the text's identity and source, the wording
// shown to the translator in the reference language, and the translation.
struct FQuorvelTranslationRequestRow
{
	FString Namespace;
	FString Key;
	FString Source;
	FString SourceHash;
	FString Reference;
	FString Translation;
	bool bHasTranslation = false;
	bool bSelected = false;
};

// A snapshot of the translation workbench, by value: what a ".po" export writes and what a
// localization extension reads. Revision is the workbench's draft revision when it was taken; a
// request whose revision is no longer current is stale. The default value is the empty request.
struct FQuorvelTranslationRequest
{
	int64 Revision = 0;
	FString ProjectPath;
	FString NativeCulture;
	FString ReferenceCulture;
	FString TargetCulture;
	TArray<FString> CollectableCultures;
	TArray<FQuorvelTranslationRequestRow> Rows;
	bool bCanEdit = false;
};
