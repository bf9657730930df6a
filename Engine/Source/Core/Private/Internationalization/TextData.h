#pragma once

#include "Internationalization/Text.h"

#include <mutex>

// What an FText holds. Identity and source never change; localized and generated texts cache their
// display string per text revision, so a reader keeps a string that a refresh on another thread
// cannot change under it.
class FTextData
{
public:
	enum class EKind : uint8
	{
		Plain,
		Localized,
		Generated,
	};

	// Builds the display string (false) or the source string (true).
	typedef TFunction<FString(bool bBuildSource)> FGenerator;

	FTextData() = default;
	FTextData(EKind InKind, FString InSource) : Kind(InKind), SourceString(MoveTemp(InSource)) {}
	FTextData(const FTextId& InId, FString InSource) : Kind(EKind::Localized), Id(InId), SourceString(MoveTemp(InSource)) {}
	explicit FTextData(FGenerator InGenerator) : Kind(EKind::Generated), Generator(MoveTemp(InGenerator)) {}

	EKind Kind = EKind::Plain;
	FTextId Id;
	FString SourceString;
	FGenerator Generator;

	const FString& GetDisplayString() const;
	const FString& GetSourceString() const;

private:
	mutable std::mutex Mutex;
	mutable FString CachedDisplay;
	mutable TSharedPtr<const FString> CachedLocalized;
	mutable uint64 CachedRevision = 0;
	mutable FString CachedSource;
};
