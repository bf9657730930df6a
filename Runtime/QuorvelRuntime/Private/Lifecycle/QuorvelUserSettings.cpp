#include "QuorvelSubsystem.h"

#include "QuorvelFiles.h"
#include "QuorvelLog.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	// The player's Mod choices, one file per project under the saved folder.
	const TCHAR* const SettingsRelativePath = TEXT("Quorvel/UserSettings.json");
	constexpr int64 MaxSettingsBytes = 65536;
	constexpr int32 MaxIdsPerList = 512;
	constexpr int32 FormatVersion = 3;

	const TCHAR* const InvalidSettingsText = TEXT("QV1401: invalid user settings");
	const TCHAR* const InvalidEnabledText = TEXT("QV1401: invalid enabled preferences");
	const TCHAR* const InvalidOrderText = TEXT("QV1401: invalid Mod order");
	const TCHAR* const InvalidRemovalsText = TEXT("QV1401: invalid pending removals");
	const TCHAR* const SessionChoicesText = TEXT("QV2021: session Mod choices cannot be persisted as single-player preferences");

	// The valid Mod ids among the elements; anything else is dropped without error.
	template <typename AddFunction>
	void ForEachValidId(const TArray<TSharedPtr<FJsonValue>>& Elements, AddFunction Add)
	{
		for (const TSharedPtr<FJsonValue>& Element : Elements)
		{
			FString Id;
			if (Element.IsValid() && Element->TryGetString(Id) && QuorvelFiles::IsId(Id))
			{
				Add(Id);
			}
		}
	}

	// The member as an array, or null when it is absent or of another JSON type.
	const TArray<TSharedPtr<FJsonValue>>* FindArray(const FJsonObject& Object, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (!Object.HasTypedField<EJson::Array>(Key) || !Object.TryGetArrayField(Key, Elements))
		{
			return nullptr;
		}
		return Elements;
	}

	// Written sorted with the engine's case-insensitive order, the same one the load order uses, so
	// the file does not depend on the order choices were made in.
	TArray<TSharedPtr<FJsonValue>> SortedIds(const TSet<FString>& Ids)
	{
		TArray<FString> Sorted = Ids.Array();
		Sorted.StableSort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Id : Sorted)
		{
			Values.Add(MakeShared<FJsonValueString>(Id));
		}
		return Values;
	}
}

bool UQuorvelSubsystem::LoadUserSettings()
{
	const FString Path = FPaths::ProjectSavedDir() / SettingsRelativePath;
	if (!IFileManager::Get().FileExists(*Path))
	{
		return true;
	}
	TSharedPtr<FJsonObject> Settings;
	FString ReadError;
	if (!QuorvelFiles::ReadJson(Path, MaxSettingsBytes, Settings, ReadError))
	{
		LastError = ReadError;
		return false;
	}

	// Members are taken one after the other; a refusal keeps what the earlier ones added.
	const TArray<TSharedPtr<FJsonValue>>* Disabled = FindArray(*Settings, TEXT("disabled"));
	if (Disabled == nullptr || Disabled->Num() > MaxIdsPerList)
	{
		LastError = InvalidSettingsText;
		return false;
	}
	ForEachValidId(*Disabled, [this](const FString& Id) { DisabledModIds.Add(Id); });

	if (const TArray<TSharedPtr<FJsonValue>>* Enabled = FindArray(*Settings, TEXT("enabled")))
	{
		if (Enabled->Num() > MaxIdsPerList)
		{
			LastError = InvalidEnabledText;
			return false;
		}
		ForEachValidId(*Enabled, [this](const FString& Id) { EnabledModIds.Add(Id); });
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Order = FindArray(*Settings, TEXT("order")))
	{
		if (Order->Num() > MaxIdsPerList)
		{
			LastError = InvalidOrderText;
			return false;
		}
		ForEachValidId(*Order, [this](const FString& Id) { UserOrder.AddUnique(Id); });
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Removals = FindArray(*Settings, TEXT("pendingRemoval")))
	{
		if (Removals->Num() > MaxIdsPerList)
		{
			LastError = InvalidRemovalsText;
			return false;
		}
		ForEachValidId(*Removals, [this](const FString& Id) { PendingRemovalModIds.Add(Id); });
	}

	const TSharedPtr<FJsonObject>* Variants = nullptr;
	if (Settings->HasTypedField<EJson::Object>(TEXT("selectedVariants")) && Settings->TryGetObjectField(TEXT("selectedVariants"), Variants))
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Variants)->Values)
		{
			bool bUseSourceProject = false;
			if (QuorvelFiles::IsId(Member.Key) && Member.Value.IsValid() && Member.Value->TryGetBool(bUseSourceProject))
			{
				SelectedVariants.Add(Member.Key, bUseSourceProject);
			}
		}
	}
	return true;
}

bool UQuorvelSubsystem::SaveUserSettings()
{
	// Choices made for a server's Mod set are not the player's own.
	if (bSessionProfileActive)
	{
		LastError = SessionChoicesText;
		return false;
	}

	const TSharedRef<FJsonObject> Settings = MakeShared<FJsonObject>();
	Settings->SetArrayField(TEXT("disabled"), SortedIds(DisabledModIds));
	Settings->SetArrayField(TEXT("enabled"), SortedIds(EnabledModIds));
	TArray<TSharedPtr<FJsonValue>> Order;
	for (const FString& Id : UserOrder)
	{
		Order.Add(MakeShared<FJsonValueString>(Id));
	}
	Settings->SetArrayField(TEXT("order"), Order);
	Settings->SetArrayField(TEXT("pendingRemoval"), SortedIds(PendingRemovalModIds));
	Settings->SetNumberField(TEXT("formatVersion"), FormatVersion);
	const TSharedRef<FJsonObject> Variants = MakeShared<FJsonObject>();
	for (const TPair<FString, bool>& Variant : SelectedVariants)
	{
		Variants->SetBoolField(Variant.Key, Variant.Value);
	}
	Settings->SetObjectField(TEXT("selectedVariants"), Variants);

	FString Text;
	const FString Path = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()) / SettingsRelativePath;
	// Only strings, booleans and a whole number go in, so the writer has nothing it could refuse.
	const bool bSerialised = FJsonSerializer::Serialize(Settings, TJsonWriterFactory<>::Create(&Text));
	checkf(bSerialised, TEXT("Internal error: user settings could not be serialised"));
	if (!QuorvelFiles::WriteUtf8Atomic(Path, Text, LastError))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Failed to save user settings: %s"), *LastError);
		return false;
	}
	UE_LOG(LogQuorvel, Log, TEXT("Saved user settings: %s"), *Path);
	return true;
}

void UQuorvelSubsystem::ProcessPendingRemovals()
{
	if (PendingRemovalModIds.IsEmpty())
	{
		return;
	}
	PendingRemovalModIds.Empty();
	SaveUserSettings();
}
