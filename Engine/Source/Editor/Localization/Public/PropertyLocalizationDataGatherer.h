#pragma once

#include "CoreMinimal.h"
#include "Serialization/ArchiveUObject.h"

class FProperty;
class UClass;
class UObject;
class UPackage;

// A saving, persistent archive through which localization tools visit what reflected objects hold.
// It writes no bytes: SerializeObjectProperties hands every text and every object reference that
// the object's reflected properties hold (inside fixed arrays, arrays, sets, maps and structs too)
// to the two handlers, which may read or replace the value in place.
class LOCALIZATION_API FTextGatheringArchive : public FArchiveUObject
{
public:
	FTextGatheringArchive();

	virtual void HandleText(FText& Text) { (void)Text; }
	virtual void HandleObjectReference(UObject*& Object) { (void)Object; }

	void SerializeObjectProperties(UObject* Object);

	// While a handler runs: whether the value lies under an editor-only property.
	bool IsInEditorOnlyProperty() const { return EditorOnlyDepth > 0; }

private:
	void SerializeValue(const FProperty* Property, void* Value);

	int32 EditorOnlyDepth = 0;
};

// A class's own way of giving up its texts; a gatherer calls it instead of walking the object's
// properties.
using FLocalizationDataGatheringCallback = TFunction<void(UObject* Object, FTextGatheringArchive& Ar)>;

// One place a text was found: its key there and whether only editor data holds it.
struct FTextSourceSiteContext
{
	FString KeyName;
	FString SiteDescription;
	bool IsEditorOnly = false;
};

struct FTextSourceData
{
	FString SourceString;
};

// One text of a package (a namespace and a source) with every site that holds it.
struct FGatherableTextData
{
	FString NamespaceName;
	FTextSourceData SourceData;
	TArray<FTextSourceSiteContext> SourceSiteContexts;
};

enum class EPropertyLocalizationGathererResultFlags : uint8
{
	Empty = 0,
	HasText = 1 << 0,
	// The package holds texts but has changes that are not saved: the keys gathered may not be the
	// keys its file holds.
	HasTextWithInvalidPackageLocalizationID = 1 << 1,
};
ENUM_CLASS_FLAGS(EPropertyLocalizationGathererResultFlags)

// Gathers the localizable texts of every object of a package (nested objects included; transient
// and garbage objects left out), in object order. A class's gathering callback, found up its class
// chain, takes the object's place; other objects have their properties walked. Culture-invariant
// and empty texts are left out; texts of the same namespace and source share one record.
class LOCALIZATION_API FPropertyLocalizationDataGatherer
{
public:
	FPropertyLocalizationDataGatherer(TArray<FGatherableTextData>& InOutGatherableTextDataArray, const UPackage* InPackage,
		EPropertyLocalizationGathererResultFlags& OutResultFlags);

	static void RegisterGatheringCallback(const UClass* Class, FLocalizationDataGatheringCallback Callback);
	static void UnregisterGatheringCallback(const UClass* Class);
	// The callback of the class or of its nearest super class that has one; null when none has.
	static const FLocalizationDataGatheringCallback* FindGatheringCallback(const UClass* Class);
};
