#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"

#include "Components/BillboardComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CoreMisc.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

// A published map scene as an author meets it: a text render actor (which the editor draws with its
// editor-only icon) and an actor carrying a gameplay billboard of its own, in the editor with its
// user interface and in a commandlet run, whose icons differ.
namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* SceneMap = TEXT("/Game/Host/Maps/L_Scene");
	constexpr const TCHAR* BeaconTexture = TEXT("/Game/Host/T_Beacon");
	constexpr const TCHAR* IconRecord = TEXT("$MapActor.PersistentLevel.TextSign.Objects.Sprite.Sprite");
	constexpr const TCHAR* GameplaySpriteRecord = TEXT("$MapActor.PersistentLevel.Beacon.Objects.GameplaySprite.Sprite");

	// The text member as the engine names it: its name keeps the first spelling the process made,
	// and the graph schema's pin category "text" comes first wherever graphs are loaded.
	FString TextMember()
	{
		return UTextRenderComponent::StaticClass()->FindPropertyByName(FName(TEXT("Text")))->GetName();
	}
	FString SignTextRecord()
	{
		return TEXT("$MapActor.PersistentLevel.TextSign.Objects.NewTextRenderComponent.") + TextMember();
	}

	// The run state of a commandlet, as the engine's commandlet runner sets it, for as long as it lives.
	class FScopedCommandletRun
	{
	public:
		FScopedCommandletRun()
		{
			GIsEditor = true;
			SetIsRunningCommandlet(true);
		}
		~FScopedCommandletRun()
		{
			GIsEditor = bWasEditor;
			SetIsRunningCommandlet(bWasCommandlet);
		}

	private:
		bool bWasEditor = GIsEditor;
		bool bWasCommandlet = IsRunningCommandlet();
	};

	// The package leaves its name, so that a load of that name reads the file again.
	void MoveAside(UPackage* Package)
	{
		static int32 Moved = 0;
		Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelSceneComponents%d"), ++Moved));
		ForEachObjectWithOuter(Package, [](UObject* Object) {
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}, false);
	}

	class QuorvelSceneComponentScenario : public FQuorvelProtectionFixture
	{
	protected:
		// The scene: "TextSign" saying "Welcome", and the mesh actor "Beacon" with the billboard
		// "GameplaySprite" added to it, showing the host texture T_Beacon.
		UWorld* MakeScene()
		{
			Beacon = MakeAsset<UTexture2D>(BeaconTexture, TEXT("T_Beacon"));
			UWorld* World = MakeMap(SceneMap);
			FActorSpawnParameters Parameters;
			Parameters.Name = FName(TEXT("TextSign"));
			ATextRenderActor* Sign = World->SpawnActor<ATextRenderActor>(ATextRenderActor::StaticClass(), FTransform(FVector(0.0, 0.0, 200.0)), Parameters);
			Sign->GetTextRender()->SetText(FText::FromString(TEXT("Welcome")));
			Parameters.Name = FName(TEXT("Beacon"));
			AStaticMeshActor* Holder = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(FVector(300.0, 0.0, 0.0)), Parameters);
			UBillboardComponent* Gameplay = NewObject<UBillboardComponent>(Holder, TEXT("GameplaySprite"));
			Gameplay->SetupAttachment(Holder->GetRootComponent());
			Gameplay->SetSprite(Beacon);
			Holder->AddInstanceComponent(Gameplay);
			return World;
		}

		static ATextRenderActor* SignOf(const UWorld* World) { return FindObject<ATextRenderActor>(World->PersistentLevel, TEXT("TextSign")); }
		static UBillboardComponent* GameplaySpriteOf(const UWorld* World)
		{
			const AActor* Holder = FindObject<AActor>(World->PersistentLevel, TEXT("Beacon"));
			return Holder ? FindObject<UBillboardComponent>(const_cast<AActor*>(Holder), TEXT("GameplaySprite")) : nullptr;
		}

		static const FQuorvelAssetFieldInfo* FindField(const TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Path)
		{
			return Fields.FindByPredicate([&](const FQuorvelAssetFieldInfo& Field) { return Field.Path == Path; });
		}

		// The record a capture that kept the editor icon would have made of the world's icon.
		static FQuorvelAssetFieldInfo IconCapture(UWorld* World)
		{
			TArray<FQuorvelAssetFieldInfo> Fields;
			AddSceneObjectFields(SignOf(World)->GetSpriteComponent(), TEXT("$MapActor.PersistentLevel.TextSign.Objects.Sprite."), FQuorvelAssetRule(), Fields);
			const FQuorvelAssetFieldInfo* Sprite = FindField(Fields, IconRecord);
			EXPECT_NE(Sprite, nullptr) << "the icon's texture is a member of its class";
			return Sprite ? *Sprite : FQuorvelAssetFieldInfo();
		}

		bool Validate(UWorld* World)
		{
			Error.Reset();
			return QuorvelAssetPolicy::Validate(World, *Contract, Error);
		}

		UTexture2D* Beacon = nullptr;
		FString Error;
	};
}

// The snapshot leaves out the text render actor's editor icon and keeps every member a game sees;
// a change of one of those fails with its record path, whatever editor-only flag its instance has.
TEST_F(QuorvelSceneComponentScenario, TheEditorIconIsLeftOutAndRuntimeMembersStayProtected)
{
	UWorld* World = MakeScene();
	ATextRenderActor* Sign = SignOf(World);
	UBillboardComponent* Icon = Sign->GetSpriteComponent();
	UBillboardComponent* Gameplay = GameplaySpriteOf(World);
	ASSERT_NE(Icon, nullptr);
	ASSERT_NE(Gameplay, nullptr);
	UTexture2D* const IconTexture = Icon->Sprite;
	ASSERT_NE(IconTexture, nullptr) << "an editor with its user interface gives the icon its texture";
	// A host Blueprint's sign: its icon comes from the native ancestor's template.
	UBlueprint* SignBlueprint = MakeBlueprint(TEXT("/Game/Host/BP_Sign"), ATextRenderActor::StaticClass());
	FActorSpawnParameters Parameters;
	Parameters.Name = FName(TEXT("BlueprintSign"));
	ATextRenderActor* DerivedSign = Cast<ATextRenderActor>(World->SpawnActor(SignBlueprint->GeneratedClass, nullptr, Parameters));
	ASSERT_NE(DerivedSign, nullptr);
	ASSERT_NE(DerivedSign->GetSpriteComponent(), nullptr);

	const FQuorvelAssetInfo& Policy = PublishSnapshot(World, false);
	for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
	{
		EXPECT_FALSE(Field.Path.StartsWith(TEXT("$MapActor.PersistentLevel.TextSign.Objects.Sprite."))) << Utf8(Field.Path);
		EXPECT_FALSE(Field.Path.StartsWith(TEXT("$MapActor.PersistentLevel.BlueprintSign.Objects.Sprite."))) << Utf8(Field.Path);
	}
	ASSERT_NE(FindField(Policy.Fields, TEXT("$MapActor.PersistentLevel.BlueprintSign.Objects.NewTextRenderComponent.") + TextMember()), nullptr);
	const FQuorvelAssetFieldInfo* GameplayField = FindField(Policy.Fields, GameplaySpriteRecord);
	ASSERT_NE(GameplayField, nullptr);
	EXPECT_TRUE(GameplayField->BaselineValue.Contains(TEXT("/Game/Host/T_Beacon.T_Beacon"))) << Utf8(GameplayField->BaselineValue);
	ASSERT_NE(FindField(Policy.Fields, SignTextRecord()), nullptr);
	ASSERT_TRUE(Validate(World)) << Utf8(Error);

	UTexture2D* Other = MakeAsset<UTexture2D>(TEXT("/Game/Host/T_Other"), TEXT("T_Other"));
	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		TFunction<void()> Undo;
		FString Record;
	};
	const FCase Cases[] = {
		{"the gameplay sprite's texture", [&] { Gameplay->SetSprite(Other); }, [&] { Gameplay->SetSprite(Beacon); }, GameplaySpriteRecord},
		{"the gameplay sprite marked editor-only on the instance",
			[&] {
				Gameplay->bIsEditorOnly = true;
				Gameplay->SetSprite(Other);
			},
			[&] {
				Gameplay->bIsEditorOnly = false;
				Gameplay->SetSprite(Beacon);
			},
			GameplaySpriteRecord},
		{"the displayed text", [&] { Sign->GetTextRender()->SetText(FText::FromString(TEXT("Goodbye"))); },
			[&] { Sign->GetTextRender()->SetText(FText::FromString(TEXT("Welcome"))); }, SignTextRecord()},
		{"the text component marked editor-only on the instance",
			[&] {
				Sign->GetTextRender()->bIsEditorOnly = true;
				Sign->GetTextRender()->SetText(FText::FromString(TEXT("Goodbye")));
			},
			[&] {
				Sign->GetTextRender()->bIsEditorOnly = false;
				Sign->GetTextRender()->SetText(FText::FromString(TEXT("Welcome")));
			},
			SignTextRecord()},
		{"the editor icon's texture", [&] { Icon->SetSprite(Other); }, [&] { Icon->SetSprite(IconTexture); }, FString()},
		{"the editor icon without texture", [&] { Icon->SetSprite(nullptr); }, [&] { Icon->SetSprite(IconTexture); }, FString()},
		{"the Blueprint sign's editor icon", [&] { DerivedSign->GetSpriteComponent()->SetSprite(Other); },
			[&] { DerivedSign->GetSpriteComponent()->SetSprite(IconTexture); }, FString()},
	};
	for (const FCase& Case : Cases)
	{
		Case.Change();
		if (Case.Record.IsEmpty())
		{
			EXPECT_TRUE(Validate(World)) << Case.Name << ": " << Utf8(Error);
		}
		else
		{
			EXPECT_FALSE(Validate(World)) << Case.Name;
			EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + Case.Record + TEXT(" ["), ESearchCase::CaseSensitive)) << Case.Name << ": " << Utf8(Error);
		}
		Case.Undo();
		EXPECT_TRUE(Validate(World)) << Case.Name << " undone: " << Utf8(Error);
	}
}

// A text render actor placed in a granted scene brings its editor icon as the native one has it and
// validates; changing its text fails with the member named last.
TEST_F(QuorvelSceneComponentScenario, ANewTextRenderActorBringsItsIconAndKeepsItsText)
{
	UWorld* World = MakeScene();
	PublishSnapshot(World, true);
	PublishInstantiable(ATextRenderActor::StaticClass(), {TEXT("Tags"), TEXT("InitialLifeSpan"), TEXT("RootComponent")});

	FActorSpawnParameters Parameters;
	Parameters.Name = FName(TEXT("PlacedSign"));
	ATextRenderActor* Placed = World->SpawnActor<ATextRenderActor>(ATextRenderActor::StaticClass(), FTransform(FVector(50.0, 50.0, 0.0)), Parameters);
	Placed->SetActorGuid(FGuid(0x6202u, 1u, 2u, 3u));
	for (const ATextRenderActor* Actor : {SignOf(World), Placed})
	{
		const UBillboardComponent* Icon = Actor->GetSpriteComponent();
		ASSERT_NE(Icon, nullptr) << Utf8(Actor->GetName());
		EXPECT_TRUE(Icon->IsEditorOnly()) << Utf8(Actor->GetName());
		EXPECT_TRUE(Actor->GetOwnedComponents().Contains(Icon)) << Utf8(Actor->GetName());
	}
	ASSERT_TRUE(Validate(World)) << Utf8(Error);
	Placed->GetSpriteComponent()->SetSprite(MakeAsset<UTexture2D>(TEXT("/Game/Host/T_Other"), TEXT("T_Other")));
	EXPECT_TRUE(Validate(World)) << "the icon is not compared with its template: " << Utf8(Error);

	Placed->GetTextRender()->SetText(FText::FromString(TEXT("Mine")));
	ASSERT_FALSE(Validate(World));
	EXPECT_EQ(Utf8(Error), Utf8(FString(NewActorProtectedComponentMember) + Placed->GetTextRender()->GetPathName() + TEXT(" :: ") + TextMember()));
	Placed->GetTextRender()->SetText(FText::GetEmpty());
	EXPECT_TRUE(Validate(World)) << Utf8(Error);
}

namespace
{
	// The same scene saved in the SDK by its maker's commandlet run, whose baseline the test build's
	// snapshot commandlet takes in an editor process of its own.
	class QuorvelSceneComponentRuns : public QuorvelSceneComponentScenario
	{
	protected:
		void SetUp() override
		{
			QuorvelSceneComponentScenario::SetUp();
			PreviousRuntimeDir = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_RUNTIME_DIR"));
			const FString Events = Workspace.Root() / TEXT("Events");
			IFileManager::Get().MakeDirectory(*Events, true);
			ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Events), 0700), 0);
			FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *Events);
			Workspace.UsePrivateDistribution();
			std::error_code CopyError;
			std::filesystem::copy_file(QUORVEL_SNAPSHOT_EDITOR, TCHAR_TO_UTF8(*Workspace.EditorExecutable()), std::filesystem::copy_options::overwrite_existing, CopyError);
			ASSERT_FALSE(CopyError) << CopyError.message();
		}
		void TearDown() override
		{
			FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *PreviousRuntimeDir);
			QuorvelSceneComponentScenario::TearDown();
		}

		void SaveSceneAsTheMaker()
		{
			const FScopedCommandletRun Run;
			UWorld* World = MakeScene();
			ASSERT_EQ(SignOf(World)->GetSpriteComponent()->Sprite, nullptr) << "a commandlet gives the icon no texture";
			const FString Content = Workspace.SdkDir() / TEXT("Content/");
			ASSERT_TRUE(UPackage::SavePackage(Beacon->GetOutermost(), Beacon, RF_Standalone, *(Content + TEXT("Host/T_Beacon.uasset"))));
			ASSERT_TRUE(UPackage::SavePackage(World->GetOutermost(), World, RF_Standalone, *(Content + TEXT("Host/Maps/L_Scene.umap"))));
			MoveAside(World->GetOutermost());
			MoveAside(Beacon->GetOutermost());
		}

		// The field records of the snapshot commandlet's run over the map, on the SDK's content as its
		// maker opens it (the game's modules only).
		TArray<FQuorvelAssetFieldInfo> CommandletBaseline() const
		{
			const FString Maker = Workspace.Root() / TEXT("Maker");
			std::error_code CopyError;
			std::filesystem::create_directories(TCHAR_TO_UTF8(*Maker), CopyError);
			for (const TCHAR* Folder : {TEXT("Config"), TEXT("Content")})
			{
				std::filesystem::copy(TCHAR_TO_UTF8(*(Workspace.SdkDir() / Folder)), TCHAR_TO_UTF8(*(Maker / Folder)), std::filesystem::copy_options::recursive, CopyError);
				EXPECT_FALSE(CopyError) << CopyError.message();
			}
			Workspace.WriteText(Maker / TEXT("QuorvelSDK.uproject"), TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"QuorvelRuntime\"}]}"));
			const FString Out = Workspace.Root() / TEXT("scene.json");
			const FString Line = FString::Printf(TEXT("\"%s\" -run=QuorvelPolicySnapshot -Packages=%s \"-Out=%s\" -culture=en"), *(Maker / TEXT("QuorvelSDK.uproject")), SceneMap, *Out);
			int32 Code = -1;
			FString Output;
			FString Errors;
			EXPECT_TRUE(FPlatformProcess::ExecProcess(*Workspace.EditorExecutable(), *Line, &Code, &Output, &Errors)) << ToDisplay(Line);
			EXPECT_EQ(Code, 0) << ToDisplay(Output + Errors);
			FString Text;
			TSharedPtr<FJsonObject> Root;
			TArray<FQuorvelAssetFieldInfo> Fields;
			if (!FFileHelper::LoadFileToString(Text, *Out) || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) || !Root.IsValid())
			{
				ADD_FAILURE() << "no snapshot file: " << ToDisplay(Output + Errors);
				return Fields;
			}
			for (const TSharedPtr<FJsonValue>& Value : Root->GetArrayField(TEXT("records")))
			{
				const TSharedPtr<FJsonObject> Record = Value->AsObject();
				EXPECT_FALSE(Record->HasField(TEXT("error"))) << ToDisplay(Text);
				FString Path;
				if (!Record->TryGetStringField(TEXT("path"), Path))
				{
					continue;
				}
				FQuorvelAssetFieldInfo& Field = Fields.AddDefaulted_GetRef();
				Field.Path = Path;
				Field.Signature = Record->GetStringField(TEXT("signature"));
				Field.OwnerClass = Record->GetStringField(TEXT("ownerClass"));
				Field.MemberName = FName(*Record->GetStringField(TEXT("memberName")));
				Field.BaselineValue = Record->GetStringField(TEXT("value"));
				Field.bPublic = Record->GetBoolField(TEXT("public"));
				Field.bEditable = Record->GetBoolField(TEXT("editable"));
			}
			return Fields;
		}

		UWorld* LoadScene() const
		{
			UPackage* Package = LoadPackage(nullptr, SceneMap, LOAD_None);
			return Package ? FindObject<UWorld>(Package, TEXT("L_Scene")) : nullptr;
		}

		FString PreviousRuntimeDir;
	};
}

// A baseline that a commandlet run took validates in the editor with its user interface, and one
// the editor took validates in a commandlet run, although the two see the icon with and without its
// texture; a stored icon record, as an older capture of the other kind left it, decides nothing.
TEST_F(QuorvelSceneComponentRuns, ABaselineOfOneKindOfRunValidatesInTheOther)
{
	SaveSceneAsTheMaker();
	const TArray<FQuorvelAssetFieldInfo> CommandletFields = CommandletBaseline();
	ASSERT_FALSE(CommandletFields.IsEmpty());
	ASSERT_NE(FindField(CommandletFields, GameplaySpriteRecord), nullptr);
	ASSERT_NE(FindField(CommandletFields, SignTextRecord()), nullptr);
	for (const FQuorvelAssetFieldInfo& Field : CommandletFields)
	{
		EXPECT_FALSE(Field.Path.StartsWith(TEXT("$MapActor.PersistentLevel.TextSign.Objects.Sprite."))) << Utf8(Field.Path);
	}

	// The editor with its user interface, on the commandlet's baseline with the icon it saw.
	FQuorvelAssetInfo& Published = Publish(SceneMap, QuorvelProtectionHooks::WorldClass, true, false);
	Published.Fields = CommandletFields;
	UWorld* Interactive = LoadScene();
	ASSERT_NE(Interactive, nullptr);
	UBillboardComponent* InteractiveIcon = SignOf(Interactive)->GetSpriteComponent();
	ASSERT_NE(InteractiveIcon, nullptr);
	ASSERT_NE(InteractiveIcon->Sprite, nullptr) << "the saved map leaves the icon to the run that loads it";
	FQuorvelAssetFieldInfo OlderCommandletCapture = IconCapture(Interactive);
	OlderCommandletCapture.BaselineValue.Reset();
	Published.Fields.Add(OlderCommandletCapture);
	EXPECT_TRUE(Validate(Interactive)) << Utf8(Error);

	FQuorvelAssetInfo EditorBaseline;
	FQuorvelAssetRule ReadOnly;
	ReadOnly.bPublic = true;
	Snapshot(Interactive, ReadOnly, EditorBaseline);
	ASSERT_EQ(EditorBaseline.Fields.Num(), CommandletFields.Num()) << "both runs record the same members";
	for (int32 Index = 0; Index < CommandletFields.Num(); ++Index)
	{
		EXPECT_EQ(Utf8(EditorBaseline.Fields[Index].Path), Utf8(CommandletFields[Index].Path));
		EXPECT_EQ(Utf8(EditorBaseline.Fields[Index].BaselineValue), Utf8(CommandletFields[Index].BaselineValue)) << Utf8(CommandletFields[Index].Path);
	}
	SignOf(Interactive)->GetTextRender()->SetText(FText::FromString(TEXT("Goodbye")));
	EXPECT_FALSE(Validate(Interactive));
	EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + SignTextRecord() + TEXT(" ["), ESearchCase::CaseSensitive)) << Utf8(Error);

	// A commandlet run, on the editor's baseline with the icon it saw.
	Published.Fields = EditorBaseline.Fields;
	Published.Fields.Add(IconCapture(Interactive));
	EXPECT_FALSE(Published.Fields.Last().BaselineValue.IsEmpty()) << "the editor's icon has its texture";
	MoveAside(Interactive->GetOutermost());
	const FScopedCommandletRun Run;
	UWorld* InCommandlet = LoadScene();
	ASSERT_NE(InCommandlet, nullptr);
	ASSERT_NE(SignOf(InCommandlet)->GetSpriteComponent(), nullptr);
	EXPECT_EQ(SignOf(InCommandlet)->GetSpriteComponent()->Sprite, nullptr);
	EXPECT_TRUE(Validate(InCommandlet)) << Utf8(Error);
	GameplaySpriteOf(InCommandlet)->SetSprite(nullptr);
	EXPECT_FALSE(Validate(InCommandlet));
	EXPECT_TRUE(Error.StartsWith(FString(ProtectedSceneFieldChanged) + GameplaySpriteRecord + TEXT(" ["), ESearchCase::CaseSensitive)) << Utf8(Error);
	MoveAside(InCommandlet->GetOutermost());
}
