#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelNames.h"

class FProperty;
class UObject;
class UScriptStruct;
class UStruct;

// Converts the typed names stored in loaded content from the names an author typed to the Mod's
// runtime names, in place. The callers run it on isolated copies of a Mod's content (a bake stage,
// a play-in-editor copy) after the Mod's name map is registered; what is converted before a
// failure stays converted. Game thread only.
namespace QuorvelNameMetadata
{
	namespace ConversionMessages
	{
		inline constexpr const TCHAR* MissingDonor = TEXT("QV1913: missing Data Table donor: ");
		inline constexpr const TCHAR* MissingCell = TEXT("QV1913: missing converted Data Table cell: ");
		inline constexpr const TCHAR* NoRowStruct = TEXT("QV2333: typed Data Table has no row struct: ");
		inline constexpr const TCHAR* UnknownMontageSlot = TEXT("QV2333: unknown Montage Slot: ");
		inline constexpr const TCHAR* UnknownGraphSlot = TEXT("QV2333: unknown AnimGraph Slot: ");
		inline constexpr const TCHAR* UnresolvedAttachment = TEXT("QV2333: unresolved default Socket attachment: ");
		inline constexpr const TCHAR* InvalidDefaultKind = TEXT("QV2333: invalid name-use metadata: ");
		inline constexpr const TCHAR* UnsupportedDefault = TEXT("QV2333: unsupported typed name default or colliding Map keys: ");
		inline constexpr const TCHAR* DefaultWithoutTarget = TEXT("QV2333: typed name default has no target: ");
		inline constexpr const TCHAR* NestingLimit = TEXT("QV2333: typed name nesting exceeds its limit: ");
		inline constexpr const TCHAR* SetElements = TEXT("QV2333: typed names inside struct Set elements need an identity adapter: ");
		inline constexpr const TCHAR* MapKeys = TEXT("QV2333: typed names inside struct Map keys need an identity adapter: ");
		inline constexpr const TCHAR* InvalidFieldKind = TEXT("QV2333: invalid typed name kind: ");
		inline constexpr const TCHAR* UnsupportedField = TEXT("QV2333: unsupported typed table name or colliding container keys: ");
		inline constexpr const TCHAR* FieldWithoutTarget = TEXT("QV2333: typed table name has no target: ");
	}

	// The socket objects directly inside a mesh or skeleton, and a skeleton's slots and slot groups.
	// Names the Mod did not add stay as they are; never fails.
	void AdaptSocketNames(UObject* Asset, const UQuorvelNameMap* NameMap);

	// While one is alive, AdaptTypedNames finds the typed members of each class once (their metadata
	// and the usage rules the Mod sees) and reuses them for every object of that class; it holds a
	// usage look-up scope. Within it no class may change its members and no garbage collection may
	// run: it serves a play session's copies, not a compile. Scopes nest.
	class FTypedMemberScope
	{
	public:
		FTypedMemberScope();
		~FTypedMemberScope();
		FTypedMemberScope(const FTypedMemberScope&) = delete;
		FTypedMemberScope& operator=(const FTypedMemberScope&) = delete;

	private:
		FUsageLookupScope UsageLookups;
		bool bOutermost;
	};

	// Every other typed name of one object: a Data Table patch's donor rows and cells (and nothing
	// else), Data Table rows, montage slots, Animation Blueprint slot nodes, a scene component's
	// attach socket, a Blueprint's default component attachments and typed class defaults. False
	// with one message at the first failure; a null object succeeds.
	[[nodiscard]] bool AdaptTypedNames(UObject* Object, const FGuid& ModGuid, FString& OutError);

	// One struct value; Context names it in messages ("<table> :: Rows.<row>" for a row). Depth is
	// 0 for a row, and values deeper than 32 levels are refused.
	[[nodiscard]] bool AdaptStructNames(const UScriptStruct* Struct, void* Data, const FGuid& ModGuid, const FString& Context, FString& OutError, int32 Depth);

	// One typed value: a Name, a String, or an array, set or map (keys) of them. A set whose
	// elements collide after conversion is refused and left as it was; so is a map.
	[[nodiscard]] bool AdaptValue(const FProperty* Property, void* Value, const FGuid& ModGuid, EQuorvelNameKind Kind, const UObject* Target);

	// The object a target text names for a value inside Container (of Owner's layout): an object
	// member of Owner (a soft one is loaded), else an asset object path beginning with "/".
	UObject* ResolveTarget(const UStruct* Owner, const void* Container, const FString& TargetText);
}
