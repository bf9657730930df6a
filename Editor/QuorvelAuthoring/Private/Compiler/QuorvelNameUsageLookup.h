#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "QuorvelNames.h"

class FProperty;
class UClass;
class UScriptStruct;
class UStruct;
struct FQuorvelNameUsageRule;

// Typed names: Name or String members (or containers of them) that hold socket, animation slot or
// slot group names, declared by the property metadata below or by a rule of a name usage asset the
// Mod can see (its own, or one the Contract publishes). Game thread only; nothing is cached between
// look-ups outside an FUsageLookupScope.
namespace QuorvelNameMetadata
{
	inline constexpr const TCHAR* KindKey = TEXT("QuorvelNameKind");
	inline constexpr const TCHAR* TargetKey = TEXT("QuorvelNameTarget");
	// Deeper nesting is refused by the walkers and counts as holding typed names.
	inline constexpr int32 MaxNesting = 32;
	// Member and pin names are at most this long; a longer target text names neither.
	inline constexpr int32 MaxMemberNameLength = 1023;

	// A target text beginning with "/" names an asset object rather than a member or pin.
	inline bool IsAssetPathTarget(const FString& Text)
	{
		return Text.StartsWith(TEXT("/"), ESearchCase::IgnoreCase);
	}

	// "Socket"; "AnimationSlot" or "Slot"; "AnimationSlotGroup" or "SlotGroup"; any letter case.
	// False for every other text, the empty one included.
	[[nodiscard]] bool ParseNameKind(const FString& Text, EQuorvelNameKind& OutKind);
	// The word stored for a kind ("Socket", "AnimationSlot", "AnimationSlotGroup").
	FString KindWord(EQuorvelNameKind Kind);

	// The implementation class of a Mod's function patch stands for the host class it patches:
	// rules written for the host class and function also apply to the implementation.
	struct FClassAlias
	{
		FString AliasClassPath;
		TMap<FName, FName> FunctionAliases;
	};
	// The process-wide registry, by implementation class path (ignoring case). Entries are added
	// or replaced, never removed one by one.
	TMap<FString, FClassAlias>& ClassAliases();
	void RegisterClassAlias(const FString& ClassPath, const FString& AliasClassPath, const TMap<FName, FName>& FunctionAliases);

	// While one is alive, the usage assets visible to a Mod are found once and reused by every
	// look-up: a compile asks for each typed pin, and the registry and Contract do not change within
	// it. Scopes nest (an inner one reuses the outer one's assets); an asset collected meanwhile makes
	// the next look-up search again, so answers equal those of the uncached look-ups.
	class FUsageLookupScope
	{
	public:
		FUsageLookupScope();
		~FUsageLookupScope();
		FUsageLookupScope(const FUsageLookupScope&) = delete;
		FUsageLookupScope& operator=(const FUsageLookupScope&) = delete;

	private:
		bool bOutermost;
	};

	// The rule for Member of OwnerClass (Function None) or of its function Function, visible to the
	// Mod ModGuid. Function becomes its alias when the registry has one for the class.
	bool FindNameUsage(const UClass* OwnerClass, FName& Function, FName Member, const FGuid& ModGuid, FQuorvelNameUsageRule& OutRule);
	// The rule for a member of a struct (a rule without class and function), named by its name or
	// its authored name.
	bool FindStructNameUsage(const UScriptStruct* Struct, FName Member, const FGuid& ModGuid, FQuorvelNameUsageRule& OutRule);

	// The property of Owner (supers included) named Name, else the one property whose authored
	// name is Name; null when none or several authored names match.
	FProperty* FindMemberProperty(const UStruct* Owner, FName Name);

	// The property that holds a member's names: an array's or set's element, a map's key, else the
	// property itself.
	const FProperty* NameValueProperty(const FProperty* Property);

	// Does the property, or anything nested in it, carry a name kind.
	bool HoldsTypedNames(const FProperty* Property, const FGuid& ModGuid, int32 Depth = 0);
}
