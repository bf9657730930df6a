#include "Adapters/QuorvelOwnedSource.h"

#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelSourceText.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Engine/Texture.h"

namespace
{
	// A mesh or texture still being built is finished first, so that its final state is captured.
	void FinishPendingBuild(UObject* Object)
	{
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object); Mesh && Mesh->IsCompiling())
		{
			UStaticMesh* const Meshes[] = {Mesh};
			FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
		}
		if (UTexture* Texture = Cast<UTexture>(Object); Texture && Texture->IsCompiling())
		{
			UTexture* const Textures[] = {Texture};
			FTextureCompilingManager::Get().FinishCompilation(Textures);
		}
	}

	// Every authored value as LP(name) + LP(index) + LP(value), written in the order of the entry
	// heads when they decide it, else sorted as whole entries. Without bText the values are only
	// checked: the result fails as the text would and holds no text.
	void BuildCanonical(UObject* Object, const UObject* Root, bool bText, QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Out)
	{
		using namespace QuorvelAssetAdapters;
		FAuthoredLayout Scratch;
		const FAuthoredLayout& Layout = AuthoredLayoutOf(Object->GetClass(), Scratch);
		if (Layout.bMayBuild)
		{
			FinishPendingBuild(Object);
		}
		Out.bText = bText;
		if (!bText)
		{
			for (const FAuthoredSlot& Slot : Layout.Slots)
			{
				CheckPropertyValue(Slot.Property, Slot.Property->ContainerPtrToValuePtr<void>(Object, Slot.Index), Object, Root, 0, Out.Error);
			}
			Out.bCaptured = Out.Error.IsEmpty();
			return;
		}
		if (Layout.bHeadsDecideOrder)
		{
			Out.Text.Reserve(Layout.HeadUnits + Layout.Slots.Num() * 16);
			for (const int32 SlotIndex : Layout.TextOrder)
			{
				const FAuthoredSlot& Slot = Layout.Slots[SlotIndex];
				AppendShort(Out.Text, *Slot.Head, Slot.Head.Len());
				AppendLengthPrefixedValue(Out.Text, Slot.Property, Slot.Shape, Slot.Property->ContainerPtrToValuePtr<void>(Object, Slot.Index), Object, Root, 0, Out.Error);
			}
			if (Out.Error.IsEmpty())
			{
				Out.bCaptured = true;
				return;
			}
			// The error to report is the first in field order: the pass below finds it.
			Out.Text.Reset();
			Out.Error.Reset();
		}
		TArray<FString> Entries;
		for (const FAuthoredSlot& Slot : Layout.Slots)
		{
			FString& Entry = Entries.AddDefaulted_GetRef();
			Entry.Reserve(Slot.Head.Len() + EntryReserve);
			Entry += Slot.Head;
			AppendLengthPrefixedValue(Entry, Slot.Property, Slot.Shape, Slot.Property->ContainerPtrToValuePtr<void>(Object, Slot.Index), Object, Root, 0, Out.Error);
		}
		if (Out.Error.IsEmpty())
		{
			Out.Text = JoinCanonical(Entries);
			Out.bCaptured = true;
		}
	}

	// The scope's result for the object, built unless an earlier text or check answers: a check is
	// answered by an earlier text or check, a text only by an earlier text or failure; a check's
	// result is filled with the text in its place.
	const QuorvelAssetAdapters::FCaptureScope::FCanonicalText& FillCanonical(
		QuorvelAssetAdapters::FCaptureScope::FCanonicalText& Result, bool bMade, UObject* Object, const UObject* Root, bool bText)
	{
		if (bMade)
		{
			// A result just made is empty already.
			BuildCanonical(Object, Root, bText, Result);
		}
		else if (bText && !Result.bText && Result.bCaptured)
		{
			const int32 Walk = Result.Walk;
			Result = QuorvelAssetAdapters::FCaptureScope::FCanonicalText();
			Result.Walk = Walk;
			BuildCanonical(Object, Root, bText, Result);
		}
		return Result;
	}

	// How far ahead in its queue the walk asks for an object's index slot.
	constexpr int32 WalkLookAhead = 4;

	// Breadth first from the source; every object collected must be capturable. OutTexts, when
	// given, gets each object's canonical result.
	bool CollectOwnedSourceOnce(UObject* Source, const UObject* Root, TArray<UObject*>& OutObjects, FString& OutError,
		TArray<const QuorvelAssetAdapters::FCaptureScope::FCanonicalText*>* OutTexts = nullptr)
	{
		using namespace QuorvelAssetAdapters;
		FCaptureScope* const Scope = FCaptureScope::Current();
		// In a scope the walk marks the objects it meets in their canonical results, which it looks
		// up anyway; without one it keeps them in a set.
		const int32 Walk = Scope != nullptr ? Scope->NewWalk() : 0;
		TSet<const UObject*> Visited;
		int32 VisitedCount = 0;
		TArray<UObject*> Queue{Source};
		for (int32 Next = 0; Next < Queue.Num(); ++Next)
		{
			if (Next == 1)
			{
				// The walk visits at least the objects the source references: room for them at once.
				OutObjects.Reserve(OutObjects.Num() + Queue.Num());
				if (OutTexts != nullptr)
				{
					OutTexts->Reserve(OutTexts->Num() + Queue.Num());
				}
				if (Scope != nullptr)
				{
					Scope->ReserveCanonical(Queue.Num());
				}
				else
				{
					Visited.Reserve(Queue.Num());
				}
			}
			// The index slot of an object a few ahead: the look-ups of a large walk land anywhere in an
			// index larger than the caches, and each would otherwise wait for its slot.
			if (Scope != nullptr && Next + WalkLookAhead < Queue.Num() && Queue[Next + WalkLookAhead] != nullptr)
			{
				Scope->PrefetchCanonical(Queue[Next + WalkLookAhead], Root);
			}
			UObject* Object = Queue[Next];
			if (Object == nullptr)
			{
				continue;
			}
			FCaptureScope::FCanonicalText* Entry = nullptr;
			bool bMade = false;
			if (Scope != nullptr)
			{
				Entry = &Scope->FindOrAddCanonical(Object, Root, bMade);
				if (Entry->Walk == Walk)
				{
					continue;
				}
			}
			else
			{
				bool bSeen = false;
				Visited.Add(Object, &bSeen);
				if (bSeen)
				{
					continue;
				}
			}
			// The root's own text is no part of any record (its properties are records of their
			// own), so it is only checked; the objects below it are captured for the records to come.
			const bool bText = Object != Root;
			if (++VisitedCount > MaxOwnedSourceObjects)
			{
				if (Entry != nullptr)
				{
					// A result made in the scope is complete, whatever the walk does next.
					FillCanonical(*Entry, bMade, Object, Root, bText);
				}
				OutError = OwnedSourceLimitError + Root->GetPathName();
				return false;
			}
			const FCaptureScope::FCanonicalText& Canonical = Entry != nullptr ? FillCanonical(*Entry, bMade, Object, Root, bText) : CanonicalTextOf(Object, Root, bText);
			if (Entry != nullptr)
			{
				Entry->Walk = Walk;
			}
			if (!Canonical.bCaptured)
			{
				OutError = Canonical.Error;
				return false;
			}
			OutObjects.Add(Object);
			if (OutTexts != nullptr)
			{
				OutTexts->Add(&Canonical);
			}
			FAuthoredLayout Scratch;
			for (const FAuthoredSlot& Slot : AuthoredLayoutOf(Object->GetClass(), Scratch).Slots)
			{
				if (Slot.bMayReference)
				{
					CollectOwnedReferences(Slot.Property, Slot.Property->ContainerPtrToValuePtr<void>(Object, Slot.Index), Root, Queue, 0);
				}
			}
		}
		return true;
	}
}

const QuorvelAssetAdapters::FCaptureScope::FCanonicalText& QuorvelAssetAdapters::CanonicalTextOf(UObject* Object, const UObject* Root, bool bText)
{
	checkf(Object != nullptr, TEXT("QuorvelAssetAdapters::CanonicalTextOf may only be called with an object"));
	FCaptureScope* Scope = FCaptureScope::Current();
	if (Scope == nullptr)
	{
		thread_local FCaptureScope::FCanonicalText Unscoped;
		Unscoped = FCaptureScope::FCanonicalText();
		BuildCanonical(Object, Root, bText, Unscoped);
		return Unscoped;
	}
	bool bMade = false;
	FCaptureScope::FCanonicalText& Result = Scope->FindOrAddCanonical(Object, Root, bMade);
	return FillCanonical(Result, bMade, Object, Root, bText);
}

bool QuorvelAssetAdapters::TryCanonicalProperties(UObject* Object, const UObject* Root, FString& OutText, FString& OutError)
{
	OutText.Reset();
	OutError.Reset();
	if (Object == nullptr)
	{
		OutError = MissingSourceObjectError;
		return false;
	}
	const FCaptureScope::FCanonicalText& Result = CanonicalTextOf(Object, Root);
	OutText = Result.Text;
	OutError = Result.Error;
	return Result.bCaptured;
}

bool QuorvelAssetAdapters::CheckCanonicalProperties(UObject* Object, const UObject* Root, FString& OutError)
{
	OutError.Reset();
	if (Object == nullptr)
	{
		OutError = MissingSourceObjectError;
		return false;
	}
	const FCaptureScope::FCanonicalText& Result = CanonicalTextOf(Object, Root, false);
	OutError = Result.Error;
	return Result.bCaptured;
}

FString QuorvelAssetAdapters::CanonicalProperties(UObject* Object, const UObject* Root)
{
	FString Text;
	FString Error;
	return TryCanonicalProperties(Object, Root, Text, Error) ? Text : Error;
}

bool QuorvelAssetAdapters::CollectOwnedSource(UObject* Source, const UObject* Root, TArray<UObject*>& OutObjects, FString& OutError)
{
	OutObjects.Reset();
	OutError.Reset();
	if (Source == nullptr || Root == nullptr)
	{
		OutError = MissingSourceRootError;
		return false;
	}
	if (FCaptureScope::Current() == nullptr)
	{
		return CollectOwnedSourceOnce(Source, Root, OutObjects, OutError);
	}
	const FCaptureScope::FOwnedSource& Known = OwnedSourceOf(Source, Root);
	OutObjects = Known.Objects;
	OutError = Known.Error;
	return Known.bCollected;
}

const QuorvelAssetAdapters::FCaptureScope::FOwnedSource& QuorvelAssetAdapters::OwnedSourceOf(UObject* Source, const UObject* Root)
{
	FCaptureScope* Scope = FCaptureScope::Current();
	checkf(Scope != nullptr, TEXT("QuorvelAssetAdapters::OwnedSourceOf may only be called while a capture scope lives"));
	if (const FCaptureScope::FOwnedSource* Known = Scope->FindOwned(Source, Root))
	{
		return *Known;
	}
	FCaptureScope::FOwnedSource Result;
	if (Source == nullptr || Root == nullptr)
	{
		Result.Error = MissingSourceRootError;
	}
	else
	{
		Result.bCollected = CollectOwnedSourceOnce(Source, Root, Result.Objects, Result.Error, &Result.Texts);
	}
	return Scope->AddOwned(Source, Root, MoveTemp(Result));
}

void QuorvelAssetAdapters::CollectOwnedReferences(const FProperty* Property, const void* Value, const UObject* Root, TArray<UObject*>& Queue, int32 Depth)
{
	VisitReferencedObjects(Property, Value, Depth, [Root, &Queue](UObject* Referenced)
		{
			if (Referenced->IsIn(Root) && !Referenced->HasAnyFlags(RF_Transient))
			{
				Queue.Add(Referenced);
			}
		});
}

void QuorvelAssetAdapters::VisitReferencedObjects(const FProperty* Property, const void* Value, int32 Depth, TFunctionRef<void(UObject*)> Visit)
{
	if (Depth > MaxCaptureDepth || Property == nullptr || Value == nullptr
		|| (!Property->ContainsObjectReference() && !Property->ContainsWeakObjectReference()))
	{
		return;
	}
	if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property))
	{
		if (UObject* Referenced = Object->GetObjectPropertyValue(Value))
		{
			Visit(Referenced);
		}
		return;
	}
	if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
	{
		for (TFieldIterator<FProperty> It(Struct->Struct); It; ++It)
		{
			if (IsSkippedProperty(*It))
			{
				continue;
			}
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				VisitReferencedObjects(*It, It->ContainerPtrToValuePtr<void>(Value, Index), Depth + 1, Visit);
			}
		}
		return;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		FScriptArrayHelper Helper(Array, Value);
		for (int32 Index = 0; Index < Helper.Num(); ++Index)
		{
			VisitReferencedObjects(Array->Inner, Helper.GetRawPtr(Index), Depth + 1, Visit);
		}
		return;
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		FScriptSetHelper Helper(Set, Value);
		for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
		{
			if (Helper.IsValidIndex(Slot))
			{
				VisitReferencedObjects(Set->ElementProp, Helper.GetElementPtr(Slot), Depth + 1, Visit);
			}
		}
		return;
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		FScriptMapHelper Helper(Map, Value);
		for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
		{
			if (Helper.IsValidIndex(Slot))
			{
				VisitReferencedObjects(Map->KeyProp, Helper.GetKeyPtr(Slot), Depth + 1, Visit);
				VisitReferencedObjects(Map->ValueProp, Helper.GetValuePtr(Slot), Depth + 1, Visit);
			}
		}
	}
}

bool QuorvelAssetAdapters::CaptureOwnedSource(UObject* Source, const UObject* Root, FString& OutDigest, FString& OutError)
{
	OutDigest.Reset();
	OutError.Reset();
	if (Source == nullptr)
	{
		OutDigest = Sha256Text(TEXT("None"));
		return true;
	}
	TArray<UObject*> Objects;
	if (!CollectOwnedSource(Source, Root, Objects, OutError))
	{
		return false;
	}
	TArray<FString> Records;
	Records.Reserve(Objects.Num());
	for (UObject* Object : Objects)
	{
		FString Properties;
		if (!TryCanonicalProperties(Object, Root, Properties, OutError))
		{
			return false;
		}
		FString Record;
		AppendLengthPrefixed(Record, Object->GetPathName(Root));
		AppendLengthPrefixed(Record, Object->GetClass()->GetPathName());
		AppendLengthPrefixed(Record, Properties);
		Records.Add(MoveTemp(Record));
	}
	OutDigest = Sha256JoinedCanonical(Records);
	return true;
}
