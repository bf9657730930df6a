#pragma once

#include "CoreTypes.h"
#include "Containers/ArrayView.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "Internationalization/TextKey.h"
#include "Misc/EnumClassFlags.h"

class FTextLocalizationResource;

// Which localization data a load asks for.
enum class ELocalizationLoadFlags : uint8
{
	None = 0,
	// The native texts (source strings) as well as the translations.
	Native = 1 << 0,
	Editor = 1 << 1,
	Game = 1 << 2,
	Engine = 1 << 3,
	Additional = 1 << 4,
	// Game translations even in the editor (the game-localization preview is on).
	ForceLocalizedGame = 1 << 5,
};
ENUM_CLASS_FLAGS(ELocalizationLoadFlags)

enum class ELocalizedTextSourceCategory : uint8
{
	Game = 0,
	Engine = 1,
	Editor = 2,
};

enum class EQueryLocalizedResourceResult : uint8
{
	Found,
	NotFound,
	NotImplemented,
};

// Source priorities: a source with a higher value is loaded earlier, so it wins ties between entries
// of equal priority (FTextLocalizationResource keeps the first of equal entries).
struct ELocalizedTextSourcePriority
{
	enum
	{
		Lowest = -1000,
		Low = -100,
		Normal = 0,
		High = 100,
		Highest = 1000,
	};
};

// Something that supplies translations to the text localization manager. The manager calls it on
// every refresh, on the refreshing thread.
class ILocalizedTextSource
{
public:
	virtual ~ILocalizedTextSource() = default;

	virtual int32 GetPriority() const { return ELocalizedTextSourcePriority::Normal; }

	// The native culture of a category; false when the source has none for it.
	virtual bool GetNativeCultureName(const ELocalizedTextSourceCategory InCategory, FString& OutNativeCultureName) = 0;

	// The cultures the source has translations for, for the given load flags.
	virtual void GetLocalizedCultureNames(const ELocalizationLoadFlags InLoadFlags, TSet<FString>& OutLocalizedCultureNames) = 0;

	// Adds the source's entries for the prioritized cultures (most specific first) to the resources.
	virtual void LoadLocalizedResources(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) = 0;

	// Loads the entries of one text on demand; sources that cannot do that answer NotImplemented.
	virtual EQueryLocalizedResourceResult QueryLocalizedResource(const ELocalizationLoadFlags InLoadFlags, TArrayView<const FString> InPrioritizedCultures,
		const FTextId InTextId, FTextLocalizationResource& InOutNativeResource, FTextLocalizationResource& InOutLocalizedResource) = 0;
};
