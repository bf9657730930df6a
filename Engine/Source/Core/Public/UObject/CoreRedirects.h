#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/EnumClassFlags.h"
#include "UObject/NameTypes.h"

enum class ECoreRedirectFlags : uint32
{
	None = 0,
	Type_Object = 0x00000001,
	Type_Class = 0x00000002,
	Type_Struct = 0x00000004,
	Type_Enum = 0x00000008,
	Type_Function = 0x00000010,
	Type_Property = 0x00000020,
	Type_Package = 0x00000040,
	Type_AllMask = 0x0000FFFF,
	Category_InstanceOnly = 0x00010000,
	Category_Removed = 0x00020000,
	Category_AllMask = 0x00FF0000,
	Option_MatchSubstring = 0x01000000,
	Option_MissingLoad = 0x02000000,
	Option_AllMask = 0xFF000000
};
ENUM_CLASS_FLAGS(ECoreRedirectFlags)

// A name split into package, outer and object: "/Script/Engine.Actor" is package "/Script/Engine" and
// object "Actor"; "/Game/Map.Map:PersistentLevel.Door" has outer "Map:PersistentLevel"; "Actor.Tags"
// (no package) is outer "Actor" and object "Tags". Parts compare ignoring case.
struct CORE_API FCoreRedirectObjectName
{
	FName ObjectName;
	FName OuterName;
	FName PackageName;

	FCoreRedirectObjectName() = default;
	FCoreRedirectObjectName(FName InObjectName, FName InOuterName, FName InPackageName)
		: ObjectName(InObjectName), OuterName(InOuterName), PackageName(InPackageName)
	{
	}
	explicit FCoreRedirectObjectName(const FString& InString);

	FString ToString() const;
	bool IsValid() const { return !ObjectName.IsNone() || !PackageName.IsNone(); }
	// True when every part this name sets equals the other's.
	bool Matches(const FCoreRedirectObjectName& Other) const;
	bool operator==(const FCoreRedirectObjectName& Other) const
	{
		return ObjectName == Other.ObjectName && OuterName == Other.OuterName && PackageName == Other.PackageName;
	}
};

struct CORE_API FCoreRedirect
{
	ECoreRedirectFlags RedirectFlags = ECoreRedirectFlags::None;
	FCoreRedirectObjectName OldName;
	FCoreRedirectObjectName NewName;

	FCoreRedirect() = default;
	FCoreRedirect(ECoreRedirectFlags InRedirectFlags, const FString& InOldName, const FString& InNewName);

	// The parts NewName sets replace those of the name.
	FCoreRedirectObjectName RedirectName(const FCoreRedirectObjectName& OldObjectName) const;
};

// The redirects of renamed classes, structs, enums, properties, functions and packages.
//
// ReadRedirectsFromIni reads the "[CoreRedirects]" section of a config file: "+ClassRedirects=",
// "+StructRedirects=", "+EnumRedirects=", "+PropertyRedirects=", "+FunctionRedirects=",
// "+PackageRedirects=" and "+ObjectRedirects=" entries in the form (OldName="...",NewName="...").
// It registers the valid ones and returns how many it registered (an entry without both names is
// logged and skipped).
struct CORE_API FCoreRedirects
{
	static int32 ReadRedirectsFromIni(const FString& IniName);
	static int32 AddRedirectList(const TArray<FCoreRedirect>& Redirects, const FString& SourceString);
	// The name after the first matching redirect of the kind, or the name itself.
	static FCoreRedirectObjectName GetRedirectedName(ECoreRedirectFlags Type, const FCoreRedirectObjectName& OldObjectName);
	static bool IsRedirected(ECoreRedirectFlags Type, const FCoreRedirectObjectName& OldObjectName);
	static int32 GetNumRedirects();
	// Drops every redirect (tests).
	static void Reset();
};
