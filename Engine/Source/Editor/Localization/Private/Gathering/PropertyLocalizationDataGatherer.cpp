/*
 * Collects the localizable texts of a package by walking the reflected properties of its objects.
 * The gatherer's constructor does all the work: it lists the objects and hands each to the
 * callback registered for its class or nearest base class, or else to the default property walk.
 * Both routes report to one collector, which merges texts with the same namespace and source into
 * one entry with several sites. Callbacks live in a process-wide map, so they must be registered
 * before a package is gathered.
 */
#include "PropertyLocalizationDataGatherer.h"

#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

FTextGatheringArchive::FTextGatheringArchive()
{
	SetIsSaving(true);
	SetIsPersistent(true);
}

void FTextGatheringArchive::SerializeObjectProperties(UObject* Object)
{
	if (!Object)
	{
		return;
	}
	// The iterator also visits inherited properties. A fixed-size array is one property with
	// ArrayDim elements, so each element is visited by index.
	for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			SerializeValue(*It, It->ContainerPtrToValuePtr<void>(Object, Index));
		}
	}
}

void FTextGatheringArchive::SerializeValue(const FProperty* Property, void* Value)
{
	const bool bEditorOnly = Property->HasAnyPropertyFlags(CPF_EditorOnly);
	// A depth rather than a flag, because editor-only properties can nest. An editor-only struct
	// raises it to 1 and an editor-only member to 2; leaving the member returns it to 1, so the
	// struct's remaining members still count as editor-only.
	EditorOnlyDepth += bEditorOnly ? 1 : 0;
	if (const FTextProperty* TextProperty = CastField<FTextProperty>(Property))
	{
		(void)TextProperty;
		HandleText(*static_cast<FText*>(Value));
	}
	else if (const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property))
	{
		// The handler gets a local copy of the pointer, and the property is written only if the
		// handler changed it. The referenced object's own properties are not walked from here.
		UObject* const Before = ObjectProperty->GetObjectPropertyValue(Value);
		UObject* Referenced = Before;
		HandleObjectReference(Referenced);
		if (Referenced != Before)
		{
			ObjectProperty->SetObjectPropertyValue(Value, Referenced);
		}
	}
	else if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
	{
		for (TFieldIterator<FProperty> It(StructProperty->Struct); It; ++It)
		{
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				SerializeValue(*It, It->ContainerPtrToValuePtr<void>(Value, Index));
			}
		}
	}
	else if (const FArrayProperty* ArrayProperty = CastField<FArrayProperty>(Property))
	{
		FScriptArrayHelper Helper(ArrayProperty, Value);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			SerializeValue(ArrayProperty->Inner, Helper.GetRawPtr(Index));
		}
	}
	else if (const FSetProperty* SetProperty = CastField<FSetProperty>(Property))
	{
		FScriptSetHelper Helper(SetProperty, Value);
		// Sets and maps are sparse: removed elements leave holes. The loop runs to the highest
		// index and skips invalid slots; stopping at the element count would miss the last ones.
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			if (Helper.IsValidIndex(Index))
			{
				SerializeValue(SetProperty->ElementProp, Helper.GetElementPtr(Index));
			}
		}
	}
	else if (const FMapProperty* MapProperty = CastField<FMapProperty>(Property))
	{
		FScriptMapHelper Helper(MapProperty, Value);
		for (int32 Index = 0; Index < Helper.GetMaxIndex(); ++Index)
		{
			if (Helper.IsValidIndex(Index))
			{
				SerializeValue(MapProperty->KeyProp, Helper.GetKeyPtr(Index));
				SerializeValue(MapProperty->ValueProp, Helper.GetValuePtr(Index));
			}
		}
	}
	EditorOnlyDepth -= bEditorOnly ? 1 : 0;
}

namespace
{
	TMap<const UClass*, FLocalizationDataGatheringCallback>& GatheringCallbacks()
	{
		// Built on first use, so registration works even during static initialization.
		static TMap<const UClass*, FLocalizationDataGatheringCallback> Callbacks;
		return Callbacks;
	}

	// The default FString keys ignore case, which would merge "Play" with "PLAY". Hash and
	// comparison must both be case-sensitive to agree.
	struct FCaseSensitiveIndexKeyFuncs : BaseKeyFuncs<TPair<FString, int32>, FString, false>
	{
		static const FString& GetSetKey(const TPair<FString, int32>& Element) { return Element.Key; }
		static bool Matches(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::CaseSensitive); }
		static uint32 GetKeyHash(const FString& Key) { return FTextKey::HashCaseSensitive(Key); }
	};

	// Records each localizable text it is handed, with the object it was found in as its site.
	class FGatheringCollector final : public FTextGatheringArchive
	{
	public:
		explicit FGatheringCollector(TArray<FGatherableTextData>& InTexts) : Texts(InTexts)
		{
			// Indexes the entries already in the array, so texts gathered from several packages
			// into one array are merged too.
			for (int32 Index = 0; Index < Texts.Num(); ++Index)
			{
				IndexByIdentity.Add(FString::Printf(TEXT("%d:"), Texts[Index].NamespaceName.Len()) + Texts[Index].NamespaceName + Texts[Index].SourceData.SourceString, Index);
			}
		}

		void HandleText(FText& Text) override
		{
			const FString* Source = FTextInspector::GetSourceString(Text);
			// Skips texts that have nothing to translate here, including string table references.
			// Source may be null and is tested before it is read.
			if (Text.IsEmpty() || Text.IsCultureInvariant() || Text.IsFromStringTable() || !Source || Source->IsEmpty())
			{
				return;
			}
			// Set before the duplicate check, so a package whose texts are all known already still
			// reports text.
			bFoundText = true;
			const FString Namespace = FTextInspector::GetNamespace(Text).Get(FString());
			FTextSourceSiteContext Site;
			Site.KeyName = FTextInspector::GetKey(Text).Get(FString());
			Site.SiteDescription = Current ? Current->GetPathName() : FString();
			Site.IsEditorOnly = IsInEditorOnlyProperty() || (Current && Current->IsEditorOnly());
			// Length-prefixed, so that no namespace and source pair can collide with another.
			const FString Identity = FString::Printf(TEXT("%d:"), Namespace.Len()) + Namespace + *Source;
			// The key is not part of the identity. The same source under two keys gives one entry
			// with two sites, each with its own KeyName.
			if (const int32* Known = IndexByIdentity.Find(Identity))
			{
				Texts[*Known].SourceSiteContexts.Add(MoveTemp(Site));
				return;
			}
			// Num() before the append is the index the new entry gets. Indices stay valid when the
			// array reallocates, pointers would not.
			IndexByIdentity.Add(Identity, Texts.Num());
			FGatherableTextData& Added = Texts.AddDefaulted_GetRef();
			Added.NamespaceName = Namespace;
			Added.SourceData.SourceString = *Source;
			Added.SourceSiteContexts.Add(MoveTemp(Site));
		}

		TArray<FGatherableTextData>& Texts;
		TMap<FString, int32, FDefaultSetAllocator, FCaseSensitiveIndexKeyFuncs> IndexByIdentity;
		UObject* Current = nullptr;
		bool bFoundText = false;
	};
}

FPropertyLocalizationDataGatherer::FPropertyLocalizationDataGatherer(TArray<FGatherableTextData>& InOutGatherableTextDataArray,
	const UPackage* InPackage, EPropertyLocalizationGathererResultFlags& OutResultFlags)
{
	OutResultFlags = EPropertyLocalizationGathererResultFlags::Empty;
	if (!InPackage)
	{
		return;
	}
	TArray<UObject*> Objects;
	GetObjectsWithPackage(InPackage, Objects, true, RF_Transient);
	FGatheringCollector Collector(InOutGatherableTextDataArray);
	for (UObject* Object : Objects)
	{
		if (!Object || Object->IsGarbage())
		{
			continue;
		}
		// Must be set before the object is walked, since HandleText takes the site's path and
		// editor-only state from it.
		Collector.Current = Object;
		if (const FLocalizationDataGatheringCallback* Callback = FindGatheringCallback(Object->GetClass()))
		{
			(*Callback)(Object, Collector);
		}
		else
		{
			Collector.SerializeObjectProperties(Object);
		}
	}
	if (Collector.bFoundText)
	{
		OutResultFlags |= EPropertyLocalizationGathererResultFlags::HasText;
		if (InPackage->IsDirty())
		{
			OutResultFlags |= EPropertyLocalizationGathererResultFlags::HasTextWithInvalidPackageLocalizationID;
		}
	}
}

void FPropertyLocalizationDataGatherer::RegisterGatheringCallback(const UClass* Class, FLocalizationDataGatheringCallback Callback)
{
	// Adding a class again replaces its earlier callback.
	GatheringCallbacks().Add(Class, MoveTemp(Callback));
}

void FPropertyLocalizationDataGatherer::UnregisterGatheringCallback(const UClass* Class)
{
	GatheringCallbacks().Remove(Class);
}

const FLocalizationDataGatheringCallback* FPropertyLocalizationDataGatherer::FindGatheringCallback(const UClass* Class)
{
	// Walks from the class up to its bases, so the most derived registration wins. The returned
	// pointer refers into the map and must not be kept across a registration or removal.
	for (const UClass* Current = Class; Current; Current = Current->GetSuperClass())
	{
		if (const FLocalizationDataGatheringCallback* Found = GatheringCallbacks().Find(Current))
		{
			return Found;
		}
	}
	return nullptr;
}
