/*
 * Copies baseline strings from the descriptor's "editorBaselines" entries into the matching
 * policies of a Contract already in memory. An entry finds its policy by object path; ApplyFields
 * then handles its graph fields and ApplyEvents its events, which hands each event on to
 * ApplySharedNodes. Each level looks up an existing declaration and assigns only its baseline, so
 * nothing is added to the Contract. A refusal at any level stops the whole walk, with its reason
 * in OutError.
 */
#include "Workspace/QuorvelEditorBaselines.h"

#include "QuorvelContract.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	using namespace QuorvelSDKOffline;

	// Returns false so that a caller can set the reason and refuse in a single return statement.
	bool Fail(FString& OutError, const TCHAR* Reason)
	{
		OutError = Reason;
		return false;
	}

	// The objects of an array member: a missing member is empty; a member that is not an array, or
	// an element that is not an object, is refused.
	bool GetObjects(const FJsonObject& Object, const TCHAR* Key, TArray<const FJsonObject*>& OutObjects)
	{
		OutObjects.Reset();
		if (!Object.HasField(Key))
		{
			return true;
		}
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		// A member that is present but null is not a missing one: "fields": null passes the test
		// above and is refused here.
		if (Object.GetFieldType(Key) != EJson::Array || !Object.TryGetArrayField(Key, Values))
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			const TSharedPtr<FJsonObject>* Element = nullptr;
			if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Element))
			{
				return false;
			}
			// The pointers are borrowed from the JSON tree, so they are valid only while the
			// descriptor keeps these values.
			OutObjects.Add(Element->Get());
		}
		return true;
	}

	// A missing string reads as "".
	FString StringOf(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Value;
		// The type is tested first because TryGetStringField would also convert a number or
		// boolean to text: "baseline": 5 has to read as "", not "5".
		if (Object.GetFieldType(Key) == EJson::String)
		{
			Object.TryGetStringField(Key, Value);
		}
		return Value;
	}

	bool ApplyFields(FQuorvelAssetInfo& Policy, const FJsonObject& Entry, FString& OutError)
	{
		TArray<const FJsonObject*> Fields;
		if (!GetObjects(Entry, TEXT("fields"), Fields))
		{
			return Fail(OutError, BaselineReason::FieldDeclaration);
		}
		for (const FJsonObject* Baseline : Fields)
		{
			const FString Path = StringOf(*Baseline, TEXT("path"));
			FQuorvelAssetFieldInfo* Field = Policy.Fields.FindByPredicate([&Path](const FQuorvelAssetFieldInfo& Candidate) { return Candidate.Path.Equals(Path, ESearchCase::IgnoreCase); });
			// Only a declared field under "$Graph." with the same signature may take a baseline. A
			// missing signature reads as "", so it matches only a field whose own signature is
			// empty.
			if (Field == nullptr || !Field->Path.StartsWith(TEXT("$Graph."), ESearchCase::IgnoreCase)
				|| !Field->Signature.Equals(StringOf(*Baseline, TEXT("signature")), ESearchCase::IgnoreCase))
			{
				return Fail(OutError, BaselineReason::FieldDeclaration);
			}
			// An entry without a "baseline" string still assigns: it sets the field's value to "".
			Field->BaselineValue = StringOf(*Baseline, TEXT("baseline"));
		}
		return true;
	}

	bool ApplySharedNodes(FQuorvelEventInfo& Event, const FJsonObject& Baseline, FString& OutError)
	{
		TArray<const FJsonObject*> Nodes;
		if (!GetObjects(Baseline, TEXT("sharedNodes"), Nodes))
		{
			return Fail(OutError, BaselineReason::SharedNodes);
		}
		for (const FJsonObject* Node : Nodes)
		{
			FGuid Guid;
			FQuorvelEventNodeBaseline* Shared = nullptr;
			// A GUID that does not parse leaves Shared null, so it is refused just as an unknown
			// node is.
			if (FGuid::Parse(StringOf(*Node, TEXT("nodeGuid")), Guid))
			{
				Shared = Event.SharedNodes.FindByPredicate([&Guid](const FQuorvelEventNodeBaseline& Candidate) { return Candidate.NodeGuid == Guid; });
			}
			if (Shared == nullptr)
			{
				return Fail(OutError, BaselineReason::SharedNodes);
			}
			Shared->Baseline = StringOf(*Node, TEXT("baseline"));
		}
		return true;
	}

	bool ApplyEvents(FQuorvelAssetInfo& Policy, const FJsonObject& Entry, FString& OutError)
	{
		TArray<const FJsonObject*> Events;
		if (!GetObjects(Entry, TEXT("events"), Events))
		{
			return Fail(OutError, BaselineReason::EventDeclaration);
		}
		for (const FJsonObject* Baseline : Events)
		{
			const FString EventId = StringOf(*Baseline, TEXT("eventId"));
			FQuorvelEventInfo* Event = Policy.Events.FindByPredicate([&EventId](const FQuorvelEventInfo& Candidate) { return Candidate.EventId.Equals(EventId, ESearchCase::IgnoreCase); });
			if (Event == nullptr || !Event->Signature.Equals(StringOf(*Baseline, TEXT("signature")), ESearchCase::IgnoreCase))
			{
				return Fail(OutError, BaselineReason::EventDeclaration);
			}
			// Set before the shared nodes are checked, so an event whose nodes are refused already
			// carries its new baseline.
			Event->Baseline = StringOf(*Baseline, TEXT("baseline"));
			if (!ApplySharedNodes(*Event, *Baseline, OutError))
			{
				return false;
			}
		}
		return true;
	}
}

bool QuorvelSDKOffline::ApplyEditorBaselines(UQuorvelContract& Contract, const FJsonObject& Descriptor, FString& OutError)
{
	if (Descriptor.GetFieldType(TEXT("editorBaselines")) != EJson::Array)
	{
		return true;
	}
	TArray<const FJsonObject*> Entries;
	// The member is known to be an array here, so a failure means that one of its elements is not
	// an object.
	if (!GetObjects(Descriptor, TEXT("editorBaselines"), Entries))
	{
		return Fail(OutError, BaselineReason::NoPolicy);
	}
	for (const FJsonObject* Entry : Entries)
	{
		const FString ObjectPath = StringOf(*Entry, TEXT("objectPath"));
		// Entries are not checked for repeats: two with the same path, ignoring case, reach the
		// same policy, and the later one overwrites the values both name.
		FQuorvelAssetInfo* Policy =
			Contract.AssetPolicies.FindByPredicate([&ObjectPath](const FQuorvelAssetInfo& Candidate) { return Candidate.ObjectPath.Equals(ObjectPath, ESearchCase::IgnoreCase); });
		if (Policy == nullptr)
		{
			return Fail(OutError, BaselineReason::NoPolicy);
		}
		if (!ApplyFields(*Policy, *Entry, OutError) || !ApplyEvents(*Policy, *Entry, OutError))
		{
			return false;
		}
	}
	return true;
}
