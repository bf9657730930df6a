/*
 * Remembers the values of certain editor-only properties of the contract's assets in a JSON file
 * outside the project folder, and puts them back when the assets load. An edit queues its asset, a
 * ticker captures queued assets into the document and writes the file, and the asset-loaded
 * callback applies the stored entry. RestoreWorkspaceState fills the one shared state and binds
 * the callbacks; ShutdownEditorState captures what is still queued and clears it. A valid Document
 * is what marks the feature as active.
 */
#include "Editor/QuorvelEditorState.h"
#include "Adapters/QuorvelDerivedProperties.h"
#include "Common/QuorvelEngineJson.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"

#include "Containers/Ticker.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"

namespace
{
	// Transient, deprecated and unserialized values are not meant to be kept, and the exported
	// text of an instanced reference names its subobject without carrying the contents.
	constexpr EPropertyFlags ExcludedFlags = EPropertyFlags(CPF_Transient | CPF_InstancedReference | CPF_ContainsInstancedReference | CPF_Deprecated
		| CPF_NonPIEDuplicateTransient | CPF_SkipSerialization);

	struct FState
	{
		TSharedPtr<FJsonObject> Document;
		FString FilePath;
		// Names are held in lower case, so every lookup has to lower its name first.
		TSet<FString> TrackedPackages;
		// Weak, so a queued asset can still be garbage collected; its entry then resolves to null
		// and is passed over.
		TArray<TWeakObjectPtr<UObject>> Pending;
		// Set while stored values are written into an asset, so that the write is not queued as an
		// edit.
		bool bApplying = false;
		FDelegateHandle ModifiedHandle;
		FDelegateHandle PropertyChangedHandle;
		FDelegateHandle LoadedHandle;
		FTSTicker::FDelegateHandle Ticker;
	};

	FState& State()
	{
		static FState Instance;
		return Instance;
	}

	// Both capture and apply ask this, so a stored field whose property no longer qualifies is
	// ignored when it is read back.
	bool TakesPart(const FProperty* Property)
	{
		return Property->HasAnyPropertyFlags(CPF_EditorOnly) && !Property->HasAnyPropertyFlags(ExcludedFlags)
			&& QuorvelAssetAdapters::IsDerivedProperty(Property);
	}

	void AddPending(UObject* Asset)
	{
		FState& S = State();
		// An asset modified many times between two ticks is captured once. Entries of collected
		// assets resolve to null and so never match.
		if (!S.Pending.ContainsByPredicate([Asset](const TWeakObjectPtr<UObject>& Entry) { return Entry.Get() == Asset; }))
		{
			S.Pending.Add(Asset);
		}
	}

	// An SDK package dirtied by editor state alone is not saved: its mark is cleared while the asset
	// still equals its published record in every field. A permitted edit (an editable value
	// changed, a row or field added) differs from the record, so the mark stays and saving writes
	// it; a refused change stays dirty for the save check to refuse; an override package is the
	// author's to save.
	void ForgetEditorStateDirt(UObject& Asset, const UQuorvelContract& Contract)
	{
		UPackage* Package = Asset.GetOutermost();
		if (!Package->IsDirty() || QuorvelAssetPolicy::ContainsIgnoringCase(GetDefault<UQuorvelSettings>()->AllowedOverridePackages, Package->GetName()))
		{
			return;
		}
		FString Error;
		FQuorvelAssetInfo Snapshot;
		QuorvelAssetPolicy::FComparedFields Compared;
		// The mark is cleared only if validation passes, a policy was found, the paths agree and
		// no field differs. Any doubt leaves the package dirty.
		if (QuorvelAssetPolicy::Validate(&Asset, Contract, Error, Snapshot, &Compared) && Compared.Policy != nullptr && Compared.bSamePaths && Compared.Changed.IsEmpty())
		{
			Package->SetDirtyFlag(false);
		}
	}

	FString Serialize(const TSharedPtr<FJsonObject>& Entry)
	{
		FString Text;
		// A missing entry and a failed write both give empty text.
		if (Entry.IsValid() && !QuorvelEngineJson::Write(Entry.ToSharedRef(), Text))
		{
			Text.Reset();
		}
		return Text;
	}
}

TArray<FString> QuorvelEditorState::CollectContractPackageNames(const UQuorvelContract& Contract)
{
	TArray<FString> Names;
	for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
	{
		// The first spelling wins: "/Game/A" followed by "/game/a" yields only "/Game/A".
		if (!Policy.PackagePath.IsEmpty() && !Names.ContainsByPredicate([&Policy](const FString& Name) { return Name.Equals(Policy.PackagePath, ESearchCase::IgnoreCase); }))
		{
			Names.Add(Policy.PackagePath);
		}
	}
	return Names;
}

bool QuorvelEditorState::IsTrackedPackage(const FString& PackageName)
{
	return State().TrackedPackages.Contains(PackageName.ToLower());
}

UObject* QuorvelEditorState::FindTrackedAsset(const UObject* Object)
{
	FState& S = State();
	// The modified callback comes for objects throughout the editor, so an empty set returns
	// before the outer chain is walked.
	if (Object == nullptr || S.TrackedPackages.Num() == 0)
	{
		return nullptr;
	}
	const UObject* Top = Object;
	// Climbs to the object directly inside the package, so a change to a nested subobject counts
	// as a change to its asset.
	while (Top->GetOuter() != nullptr && !Top->GetOuter()->IsA<UPackage>())
	{
		Top = Top->GetOuter();
	}
	// The first test is for a package passed in itself, which has no outer and is no asset.
	if (Top->GetOuter() == nullptr || !Top->IsAsset() || !S.TrackedPackages.Contains(Top->GetOutermost()->GetName().ToLower()))
	{
		return nullptr;
	}
	return const_cast<UObject*>(Top);
}

void QuorvelEditorState::MarkObjectChanged(UObject* Object)
{
	if (State().bApplying)
	{
		return;
	}
	if (UObject* Asset = FindTrackedAsset(Object))
	{
		AddPending(Asset);
	}
}

// Returns true only when the document changed, which tells the caller that a save is due. It does
// not write the file itself.
bool QuorvelEditorState::CaptureEditorState(UObject* Object)
{
	FState& S = State();
	if (Object == nullptr || !S.Document.IsValid())
	{
		return false;
	}
	const TSharedRef<FJsonObject> Fields = MakeShared<FJsonObject>();
	for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
	{
		const FProperty* Property = *It;
		if (!TakesPart(Property))
		{
			continue;
		}
		FString Value;
		const void* Data = Property->ContainerPtrToValuePtr<void>(Object);
		// The value is its own delta so that a zero value is written too.
		Property->ExportText_Direct(Value, Data, Data, Object, 0);
		const TSharedRef<FJsonObject> Field = MakeShared<FJsonObject>();
		Field->SetStringField(TEXT("type"), Property->GetCPPType());
		Field->SetStringField(TEXT("value"), Value);
		Fields->SetObjectField(Property->GetName(), Field);
	}
	// An object with no qualifying property gets no entry.
	if (Fields->Values.Num() == 0)
	{
		return false;
	}
	const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
	Entry->SetStringField(TEXT("class"), Object->GetClass()->GetPathName());
	Entry->SetObjectField(TEXT("fields"), Fields);
	const FString Key = Object->GetPathName();
	const TSharedPtr<FJsonObject>* Existing = nullptr;
	// An asset not yet recorded compares as empty text, so its first capture counts as a change.
	const FString Old = S.Document->TryGetObjectField(Key, Existing) ? Serialize(*Existing) : FString();
	if (Old.Equals(Serialize(Entry), ESearchCase::IgnoreCase))
	{
		return false;
	}
	S.Document->SetObjectField(Key, Entry);
	return true;
}

void QuorvelEditorState::SaveDocument()
{
	FState& S = State();
	FString Text;
	if (!S.Document.IsValid() || !QuorvelEngineJson::Write(S.Document.ToSharedRef(), Text))
	{
		return;
	}
	FString Error;
	// A failed write is only logged. The document in memory keeps the change, and the next save
	// writes it again in full.
	if (!QuorvelFiles::WriteUtf8Atomic(S.FilePath, Text, Error))
	{
		UE_LOG(LogQuorvel, Warning, TEXT("%s"), *Error);
	}
}

void QuorvelEditorState::ApplyEditorState(UObject* Object)
{
	FState& S = State();
	UObject* Owner = FindTrackedAsset(Object);
	const TSharedPtr<FJsonObject>* Entry = nullptr;
	const TSharedPtr<FJsonObject>* Fields = nullptr;
	FString ClassPath;
	// Each test relies on the ones before it, as Entry and Fields are set along the way. An entry
	// recorded for another class is left alone, since its fields may mean something else there.
	if (Owner == nullptr || S.bApplying || !S.Document.IsValid() || !S.Document->TryGetObjectField(Owner->GetPathName(), Entry)
		|| !QuorvelEngineJson::GetString(**Entry, TEXT("class"), ClassPath) || !ClassPath.Equals(Owner->GetClass()->GetPathName(), ESearchCase::IgnoreCase)
		|| !(*Entry)->TryGetObjectField(TEXT("fields"), Fields))
	{
		return;
	}
	// Nothing between here and the reset may return early, or later edits would go unrecorded; bad
	// fields use continue for that reason.
	S.bApplying = true;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : (*Fields)->Values)
	{
		FProperty* Property = Owner->GetClass()->FindPropertyByName(FName(*Field.Key));
		const TSharedPtr<FJsonObject>* Record = nullptr;
		FString Type;
		FString Value;
		// The recorded type must still match: a value saved from a float property is skipped if
		// that property is now a double.
		if (Property == nullptr || !Field.Value.IsValid() || !Field.Value->TryGetObject(Record) || !QuorvelEngineJson::GetString(**Record, TEXT("type"), Type)
			|| !QuorvelEngineJson::GetString(**Record, TEXT("value"), Value) || !TakesPart(Property)
			|| !Type.Equals(Property->GetCPPType(), ESearchCase::IgnoreCase))
		{
			continue;
		}
		if (Property->ImportText_InContainer(*Value, Owner, Owner, 0) == nullptr)
		{
			UE_LOG(LogQuorvel, Warning, TEXT("Editor state of %s.%s did not import"), *Owner->GetPathName(), *Field.Key);
		}
	}
	S.bApplying = false;
}

bool QuorvelEditorState::ProcessPendingAssets(float)
{
	FState& S = State();
	// Without a contract the queue is left as it is for a later tick. True is returned on every
	// path, because false would remove the ticker.
	const UQuorvelContract* Contract = S.Document.IsValid() ? QuorvelSDKWorkspace::LoadContract() : nullptr;
	if (Contract == nullptr)
	{
		return true;
	}
	const double Start = FPlatformTime::Seconds();
	bool bChanged = false;
	// Bounded by count and by time. The clock is read before each asset, so a slow one can overrun
	// the limit, and what remains waits for the next tick.
	for (int32 Taken = 0; Taken < MaxAssetsPerTick && S.Pending.Num() > 0 && FPlatformTime::Seconds() - Start < MaxSecondsPerTick; ++Taken)
	{
		UObject* Asset = S.Pending[0].Get();
		// Taken off before the work, so a change marked during the capture queues the asset again.
		S.Pending.RemoveAt(0);
		if (Asset != nullptr)
		{
			bChanged |= CaptureEditorState(Asset);
			ForgetEditorStateDirt(*Asset, *Contract);
		}
	}
	// One write covers all the assets captured in this tick.
	if (bChanged)
	{
		SaveDocument();
	}
	return true;
}

void QuorvelEditorState::RestoreWorkspaceState(const FString& PluginName)
{
	FState& S = State();
	// A valid document means the callbacks are already bound, so a second call cannot bind them
	// twice.
	if (S.Document.IsValid() || IsRunningCommandlet() || !PluginName.StartsWith(TEXT("QV_"), ESearchCase::IgnoreCase)
		|| !IFileManager::Get().FileExists(*(FPaths::ProjectDir() / QuorvelSDKWorkspace::WorkspaceFileName)))
	{
		return;
	}
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		return;
	}
	for (const FString& Name : CollectContractPackageNames(*Contract))
	{
		S.TrackedPackages.Add(Name.ToLower());
	}
	// The file lies one level above the project: for D:/Work/Project/ it is D:/Work/ followed by
	// FileName.
	S.FilePath = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir() / TEXT("..") / FileName);
	FPaths::CollapseRelativeDirectories(S.FilePath);
	// Starts empty, so a file that is absent, too large or unreadable still leaves the feature
	// active. FileSize gives a negative number for an absent file.
	S.Document = MakeShared<FJsonObject>();
	const int64 Size = IFileManager::Get().FileSize(*S.FilePath);
	if (Size >= 0 && Size < MaxFileBytes)
	{
		if (const TSharedPtr<FJsonObject> Read = QuorvelEngineJson::ReadObjectFile(S.FilePath))
		{
			S.Document = Read;
		}
	}
	S.ModifiedHandle = FCoreUObjectDelegates::OnObjectModified.AddStatic(&MarkObjectChanged);
	S.PropertyChangedHandle = FCoreUObjectDelegates::OnObjectPropertyChanged.AddLambda([](UObject* Object, FPropertyChangedEvent&) { MarkObjectChanged(Object); });
	S.LoadedHandle = FCoreUObjectDelegates::OnAssetLoaded.AddStatic(&ApplyEditorState);
	S.Ticker = FTSTicker::GetCoreTicker().AddTicker(TEXT("QuorvelEditorState"), TickSeconds, &ProcessPendingAssets);
	// Assets loaded before the callback was bound would be missed by it, so each recorded path
	// already in memory is applied now.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : S.Document->Values)
	{
		if (UObject* Loaded = StaticFindObject(UObject::StaticClass(), nullptr, *Entry.Key))
		{
			ApplyEditorState(Loaded);
		}
	}
}

void QuorvelEditorState::ShutdownEditorState()
{
	// The callbacks and ticker go first, so the queue cannot change while it is walked below.
	FState& S = State();
	FCoreUObjectDelegates::OnObjectModified.Remove(S.ModifiedHandle);
	FCoreUObjectDelegates::OnObjectPropertyChanged.Remove(S.PropertyChangedHandle);
	FCoreUObjectDelegates::OnAssetLoaded.Remove(S.LoadedHandle);
	FTSTicker::RemoveTicker(S.Ticker);
	if (S.Document.IsValid())
	{
		bool bChanged = false;
		// The whole queue is captured here without the limits of a tick, as no later tick will
		// come.
		for (const TWeakObjectPtr<UObject>& Entry : S.Pending)
		{
			bChanged |= Entry.IsValid() && CaptureEditorState(Entry.Get());
		}
		if (bChanged)
		{
			SaveDocument();
		}
	}
	// Clearing the document and the tracked names lets RestoreWorkspaceState start over in the
	// same process.
	S = FState();
}

bool QuorvelEditorState::IsActive()
{
	return State().Document.IsValid();
}

// Hands out the live document, not a copy, so a change made through it can reach the file; null
// while inactive.
TSharedPtr<FJsonObject> QuorvelEditorState::GetDocument()
{
	return State().Document;
}

int32 QuorvelEditorState::NumPending()
{
	return State().Pending.Num();
}

const FString& QuorvelEditorState::GetFilePath()
{
	return State().FilePath;
}
