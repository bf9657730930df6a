// Writes the SDK's source samples: one asset of each kind whose authored source the Mod editor
// captures (a material with expressions, a sound cue and its wave, Blackboards, a level sequence,
// meshes with LODs and a morph target, an animation sequence, an Animation Blueprint, a Control Rig
// Blueprint, a Widget Blueprint and two textures), as packages "/Game/SourceSamples/<Name>".
//
//   SampleGameSourceAssets <content folder>                  makes the samples
//   SampleGameSourceAssets <content folder> --edit <set>     loads them, makes one set of edits
//                                                            and saves them again
//
// The edit sets are what an author or the editor may do to the samples: "domains" makes one
// source edit per asset, "bookkeeping" changes only editor state (previews, thumbnails, import
// records, expanded panels, the rig's pose, selections, texture storage, lighting and raw-data
// identifiers), "rename" renames a rig bone.

#include "CoreMinimal.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimDataModel.h"
#include "Animation/AnimSequenceBase.h"
#include "Animation/WidgetAnimation.h"
#include "BehaviorTree/BlackboardData.h"
#include "BehaviorTree/Blackboard/BlackboardKeyType.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "ControlRigBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EditorFramework/AssetImportData.h"
#include "EditorFramework/ThumbnailInfo.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "LevelSequence.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "MovieScene.h"
#include "RigVMModel/RigVMGraph.h"
#include "RigVMModel/RigVMNode.h"
#include "RigVMModel/RigVMPin.h"
#include "Rigs/RigHierarchy.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundNode.h"
#include "Sound/SoundWave.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Units/RigUnit.h"
#include "WidgetBlueprint.h"

#include <cstdio>

namespace
{
	// The trailing slash matters: Make, Find and the load loop in main append the asset name
	// directly, so "M_Source" becomes "/Game/SourceSamples/M_Source".
	constexpr const TCHAR* Root = TEXT("/Game/SourceSamples/");

	// Drives both the load loop in main and SaveAll, so an asset that a Make function creates but
	// that is absent here never reaches disk, and a name here that nothing creates makes SaveAll
	// fail.
	const TCHAR* const Names[] = {TEXT("M_Source"), TEXT("SW_Source"), TEXT("SC_Source"), TEXT("BB_SourceParent"), TEXT("BB_Source"), TEXT("LS_Source"),
		TEXT("SM_Source"), TEXT("SKM_Source"), TEXT("AS_Source"), TEXT("ABP_Source"), TEXT("CR_Source"), TEXT("WBP_Source"), TEXT("T_SourceRaw"),
		TEXT("T_SourcePNG")};

	// Returns the exit code 1, so main can print and leave in one return statement.
	int Fail(const FString& Message)
	{
		std::fprintf(stderr, "SampleGameSourceAssets: %s\n", TCHAR_TO_UTF8(*Message));
		return 1;
	}

	// Gives each asset a package of its own whose last path part equals the asset name; Find
	// depends on that to build "/Game/SourceSamples/M_Source.M_Source". RF_Standalone is also the
	// flag SaveAll passes to SavePackage, and RF_Public lets other packages refer to the asset, as
	// BB_Source does to BB_SourceParent.
	template <typename T>
	T* Make(const TCHAR* Name)
	{
		return NewObject<T>(CreatePackage(*(FString(Root) + Name)), Name, EObjectFlags(RF_Public | RF_Standalone));
	}

	// Looks only among objects already in memory and gives null if there is none of type T. The
	// edit functions use the result without a check, so they must run after main has loaded each
	// entry of Names.
	template <typename T>
	T* Find(const TCHAR* Name)
	{
		return FindObject<T>(nullptr, *FString::Printf(TEXT("%s%s.%s"), Root, Name, Name));
	}

	// Fixed identities, so every build writes the same samples.
	FGuid Id(uint32 A)
	{
		// Only the last word varies, so two identities differ exactly when their arguments do. The
		// Make functions use 1 to 4, 10, 11 and 20 to 23, and EditBookkeeping uses 96 to 99; pick
		// an unused number for a new identity.
		return FGuid(0x5A3E0000u, 0x50555243u, 0x45000000u, A);
	}

	void MakeMaterial()
	{
		UMaterial* Material = Make<UMaterial>(TEXT("M_Source"));
		UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Constant"));
		Constant->Material = Material;
		Constant->R = 0.25f;
		UMaterialExpressionAdd* Add = NewObject<UMaterialExpressionAdd>(Material, TEXT("Add"));
		Add->Material = Material;
		// Input B stays unconnected, so ConstB supplies the second operand and the base colour
		// evaluates to 0.25 + 2.0 = 2.25.
		Add->A = Constant;
		Add->ConstB = 2.0f;
		// EditDomains takes Expressions[0] to be the constant, so Constant has to stay first.
		Material->Expressions = {Constant, Add};
		Material->BaseColor = Add;
		Material->StateId = Id(1);
	}

	void MakeSounds()
	{
		USoundWave* Wave = Make<USoundWave>(TEXT("SW_Source"));
		// EditDomains replaces these bytes with the same eight except the last, 113 instead of
		// 112. The length stays equal, so only a comparison of the content can tell the two apart.
		Wave->RawData.SetBytes({0, 16, 32, 48, 64, 80, 96, 112});
		// Set by hand rather than derived from the bytes, which lets EditBookkeeping change it to
		// 2.0 while RawData stays as it is.
		Wave->Duration = 0.5f;
		Wave->AssetImportData = NewObject<UAssetImportData>(Wave, TEXT("ImportData"));
		USoundCue* Cue = Make<USoundCue>(TEXT("SC_Source"));
		USoundNodeWavePlayer* Player = NewObject<USoundNodeWavePlayer>(Cue, TEXT("Player"));
		Player->SoundWave = Wave;
		USoundNodeAttenuation* Attenuation = NewObject<USoundNodeAttenuation>(Cue, TEXT("Attenuation"));
		Attenuation->ChildNodes = {Player};
		Cue->FirstNode = Attenuation;
		// The player must stay at index 1: EditDomains casts AllNodes[1] to the wave player to
		// turn on looping. Playback order comes from FirstNode and ChildNodes instead, with the
		// attenuation on top and the player as its child.
		Cue->AllNodes = {Attenuation, Player};
	}

	void MakeBlackboards()
	{
		UBlackboardData* Parent = Make<UBlackboardData>(TEXT("BB_SourceParent"));
		FBlackboardEntry& Home = Parent->Keys.AddDefaulted_GetRef();
		Home.EntryName = TEXT("Home");
		Home.KeyType = NewObject<UBlackboardKeyType_Bool>(Parent, TEXT("HomeType"));
		UBlackboardData* Blackboard = Make<UBlackboardData>(TEXT("BB_Source"));
		// Home stays in the parent's own Keys, so BB_Source holds just Target at index 0 and Alert
		// at index 1. EditDomains relies on this when it changes Keys[1].
		Blackboard->Parent = Parent;
		for (const TCHAR* Name : {TEXT("Target"), TEXT("Alert")})
		{
			FBlackboardEntry& Entry = Blackboard->Keys.AddDefaulted_GetRef();
			Entry.EntryName = Name;
			// Both key types share the outer Blackboard, so they need different names
			// ("TargetType", "AlertType"); a second NewObject with the same name and outer would
			// take the place of the first.
			Entry.KeyType = NewObject<UBlackboardKeyType_Bool>(Blackboard, *(FString(Name) + TEXT("Type")));
		}
	}

	void MakeSequence()
	{
		ULevelSequence* Sequence = Make<ULevelSequence>(TEXT("LS_Source"));
		Sequence->MovieScene = NewObject<UMovieScene>(Sequence, TEXT("Scene"));
		// Leaves room after the section's end at frame 60, so the edit that moves that end to 90
		// still falls inside the playback range.
		Sequence->MovieScene->PlaybackEnd = 120;
		UMovieSceneTrack* Track = NewObject<UMovieSceneTrack>(Sequence->MovieScene, TEXT("Fade"));
		Track->DisplayName = TEXT("Fade");
		Sequence->MovieScene->Tracks.Add(Track);
		UMovieSceneSection* Section = NewObject<UMovieSceneSection>(Track, TEXT("Section"));
		Section->EndFrame = 60;
		Track->Sections.Add(Section);
		// The element type is spelled out because the three pointers have different types and a
		// bare braced list could not deduce a common one. All three objects share one signature;
		// EditBookkeeping later replaces only the scene's.
		for (UMovieSceneSignedObject* Signed : TArray<UMovieSceneSignedObject*>{Sequence->MovieScene, Track, Section})
		{
			Signed->Signature = Id(2);
		}
	}

	void MakeMeshes()
	{
		UStaticMesh* Mesh = Make<UStaticMesh>(TEXT("SM_Source"));
		// Both source models have to exist before CreateMeshDescription is called for LOD 0 and
		// LOD 1.
		Mesh->SetNumSourceModels(2);
		FMeshDescription* Lod0 = Mesh->CreateMeshDescription(0);
		Lod0->VertexPositions = {FVector(0.0, 0.0, 0.0), FVector(100.0, 0.0, 0.0), FVector(0.0, 100.0, 0.0), FVector(100.0, 100.0, 0.0)};
		// Three indices make a triangle: 0, 1, 2 and 2, 1, 3 split the 100 by 100 square along the
		// edge between vertices 1 and 2, with the same winding. TrianglePolygonGroups needs one
		// name per triangle, hence two "Lid" entries here and one for LOD 1.
		Lod0->TriangleVertexIndices = {0, 1, 2, 2, 1, 3};
		Lod0->TrianglePolygonGroups = {TEXT("Lid"), TEXT("Lid")};
		// The coarser LOD drops vertex 3 and the second triangle. EditDomains nudges vertex 2 of
		// this LOD, so it needs at least three vertices.
		FMeshDescription* Lod1 = Mesh->CreateMeshDescription(1);
		Lod1->VertexPositions = {FVector(0.0, 0.0, 0.0), FVector(100.0, 0.0, 0.0), FVector(0.0, 100.0, 0.0)};
		Lod1->TriangleVertexIndices = {0, 1, 2};
		Lod1->TrianglePolygonGroups = {TEXT("Lid")};

		USkeletalMesh* Skinned = Make<USkeletalMesh>(TEXT("SKM_Source"));
		FSkeletalMeshImportData Base;
		Base.Points = {FVector(0.0, 0.0, 0.0), FVector(10.0, 0.0, 0.0), FVector(0.0, 10.0, 0.0)};
		Base.Wedges = {{0, 0.0f, 0.0f, 0}, {1, 1.0f, 0.0f, 0}, {2, 0.0f, 1.0f, 0}};
		Base.Faces = {{{0, 1, 2}, 0, 1}};
		// Each entry is weight, point, bone: all three points follow bone 0, the lone "root", with
		// full weight.
		Base.Influences = {{1.0f, 0, 0}, {1.0f, 1, 0}, {1.0f, 2, 0}};
		Base.PointToRawMap = {0, 1, 2};
		Base.NumTexCoords = 1;
		Base.Materials = {{TEXT("Skin")}};
		Base.RefBonesBinary = {{TEXT("root"), INDEX_NONE}};
		FSkeletalMeshImportData Smile;
		Smile.Points = {FVector(0.0, 0.0, 1.0)};
		// The morph target goes into a copy, so Base stays without one and can serve unchanged as
		// LOD 1.
		FSkeletalMeshImportData Lod0Data = Base;
		Lod0Data.MorphTargetNames = {TEXT("Smile")};
		Lod0Data.MorphTargets = {Smile};
		Lod0Data.MorphTargetModifiedPoints = {TSet<uint32>{2, 0}};
		Skinned->SetLODImportedData(0, Lod0Data);
		Skinned->SetLODImportedData(1, Base);
	}

	void MakeAnimations()
	{
		UAnimSequence* Animation = Make<UAnimSequence>(TEXT("AS_Source"));
		Animation->DataModel = NewObject<UAnimDataModel>(Animation, TEXT("Model"));
		Animation->RawDataGuid = Id(3);
		for (const TCHAR* Bone : {TEXT("root"), TEXT("spine")})
		{
			FBoneAnimationTrack& Track = Animation->DataModel->BoneAnimationTracks.AddDefaulted_GetRef();
			Track.Name = Bone;
			// Read after the new track was added, so the count minus one is the track's own index:
			// 0 for root, 1 for spine.
			Track.BoneTreeIndex = Animation->DataModel->BoneAnimationTracks.Num() - 1;
			Track.InternalTrackData.PosKeys = {FVector(0.0, 0.0, 0.0), FVector(0.0, 0.0, 10.0)};
			Track.InternalTrackData.RotKeys = {FQuat::Identity, FQuat::Identity};
			// A single scale key holds for the whole track, while position and rotation have two
			// keys each.
			Track.InternalTrackData.ScaleKeys = {FVector(1.0, 1.0, 1.0)};
		}

		// An Animation Blueprint whose event graph holds two linked nodes.
		UAnimBlueprint* Blueprint = Make<UAnimBlueprint>(TEXT("ABP_Source"));
		UEdGraph* Graph = NewObject<UEdGraph>(Blueprint, TEXT("AnimGraph"));
		Blueprint->UbergraphPages.Add(Graph);
		UEdGraphPin* Previous = nullptr;
		// With Index 0 the node gets identity 10 and its pins 20 and 21; with Index 1 it gets 11,
		// and 22 and 23. The step of two per node keeps the pin identities apart.
		for (uint32 Index = 0; Index < 2; ++Index)
		{
			UEdGraphNode* Node = NewObject<UEdGraphNode>(Graph, *FString::Printf(TEXT("Node%u"), Index));
			Node->NodeGuid = Id(10 + Index);
			// The input is created before the output, which makes it Pins[0]; EditDomains changes
			// the default value of Nodes[1]->Pins[0].
			UEdGraphPin* In = Node->CreatePin(EGPD_Input, FName(TEXT("real")), FName(TEXT("Alpha")));
			In->PinId = Id(20 + 2 * Index);
			In->DefaultValue = TEXT("1.0");
			UEdGraphPin* Out = Node->CreatePin(EGPD_Output, FName(TEXT("real")), FName(TEXT("Pose")));
			Out->PinId = Id(21 + 2 * Index);
			Graph->AddNode(Node);
			// Previous is null on the first pass, so the one link made runs from the "Pose" output
			// of Node0 to the "Alpha" input of Node1.
			if (Previous)
			{
				Previous->MakeLinkTo(In);
			}
			Previous = Out;
		}
	}

	// Two bones, a control and a curve, and a RigVM model with a unit node and a variable node.
	void MakeRig()
	{
		UControlRigBlueprint* Rig = Make<UControlRigBlueprint>(TEXT("CR_Source"));
		URigHierarchy* Hierarchy = NewObject<URigHierarchy>(Rig, TEXT("Hierarchy"));
		Rig->Hierarchy = Hierarchy;
		// AddElement returns the key that the next element names as its parent, so the chain is
		// built from the top down: root, spine, spine_ctrl. The curve has no parent.
		const FRigElementKey Bone = Hierarchy->AddElement(ERigElementType::Bone, TEXT("root"), {}, FTransform(FVector(0.0, 0.0, 1.0)));
		const FRigElementKey Spine = Hierarchy->AddElement(ERigElementType::Bone, TEXT("spine"), {Bone}, FTransform(FVector(0.0, 0.0, 10.0)));
		Hierarchy->AddElement(ERigElementType::Control, TEXT("spine_ctrl"), {Spine}, FTransform(FVector(0.0, 5.0, 10.0)));
		Hierarchy->AddElement(ERigElementType::Curve, TEXT("blink"), {}, FTransform());

		URigVMGraph* Model = NewObject<URigVMGraph>(Rig, TEXT("RigVMModel"));
		Rig->Model = Model;
		UScriptStruct* Key = FRigElementKey::StaticStruct();
		// Added before the variable node so that it is Nodes[0], where EditBookkeeping looks for
		// the Item pin.
		URigVMUnitNode* Unit = Model->AddNode<URigVMUnitNode>(TEXT("SetTransform"));
		Unit->ScriptStruct = FRigUnit_SetTransform::StaticStruct();
		// A struct pin: passing Item as the last argument of the next two calls places Type and
		// Name beneath it.
		URigVMPin* Item = Unit->AddPin(TEXT("Item"), TEXT("FRigElementKey"), Key);
		Unit->AddPin(TEXT("Type"), TEXT("ERigElementType"), nullptr, Item);
		Unit->AddPin(TEXT("Name"), TEXT("FName"), nullptr, Item)->DefaultValue = TEXT("spine");
		Unit->AddPin(TEXT("Weight"), TEXT("float"))->DefaultValue = TEXT("1.0");
		URigVMVariableNode* Variable = Model->AddNode<URigVMVariableNode>(TEXT("GetTarget"));
		Variable->VariableName = TEXT("Target");
		URigVMPin* Value = Variable->AddPin(TEXT("Value"), TEXT("FRigElementKey"), Key);
		Variable->AddPin(TEXT("Name"), TEXT("FName"), nullptr, Value);
		// The ends are given as "node.pin" text, so both nodes and their pins must exist by now.
		// The link joins the whole key, not its Type and Name separately.
		Model->AddLink(TEXT("GetTarget.Value"), TEXT("SetTransform.Item"));
	}

	// A variable text, a named slot, a bound text and a plain text in a box, with one animation.
	void MakeWidget()
	{
		UWidgetBlueprint* Blueprint = Make<UWidgetBlueprint>(TEXT("WBP_Source"));
		UWidgetTree* Tree = NewObject<UWidgetTree>(Blueprint, TEXT("WidgetTree"));
		Blueprint->WidgetTree = Tree;
		UVerticalBox* Box = Tree->ConstructWidget<UVerticalBox>(TEXT("Box"));
		Tree->RootWidget = Box;
		UTextBlock* Title = Tree->ConstructWidget<UTextBlock>(TEXT("Title"));
		Title->bIsVariable = true;
		UNamedSlot* Content = Tree->ConstructWidget<UNamedSlot>(TEXT("Content"));
		UTextBlock* Health = Tree->ConstructWidget<UTextBlock>(TEXT("Health"));
		UTextBlock* Footer = Tree->ConstructWidget<UTextBlock>(TEXT("Footer"));
		Footer->Text = FText::FromString(TEXT("v1"));
		// The array order is the order of the children in the box. The explicit element type is
		// needed because text blocks and a named slot are mixed.
		for (UWidget* Child : TArray<UWidget*>{Title, Content, Health, Footer})
		{
			Box->AddChild(Child);
		}
		// The binding finds its widget by name alone, so renaming Health would mean changing
		// ObjectName too. The widget that EditDomains renames is Title, which no binding mentions.
		FDelegateEditorBinding& Binding = Blueprint->Bindings.AddDefaulted_GetRef();
		Binding.ObjectName = TEXT("Health");
		Binding.PropertyName = TEXT("Text");
		Binding.FunctionName = TEXT("GetHealthText");
		UWidgetAnimation* Animation = NewObject<UWidgetAnimation>(Blueprint, TEXT("FadeIn"));
		// Scene and animation may both be called "FadeIn" because their outers differ.
		Animation->MovieScene = NewObject<UMovieScene>(Animation, TEXT("FadeIn"));
		Blueprint->Animations.Add(Animation);
	}

	// 4x4, three mips of 8-bit BGRA (64, 16 and 4 bytes), stored raw and as PNG.
	void MakeTextures()
	{
		TArray<uint8> Pixels;
		// The mips lie back to back, largest first: 4x4x4 = 64 bytes, 2x2x4 = 16 and 1x1x4 = 4, so
		// the smallest one starts at byte 80.
		for (int32 Index = 0; Index < 64 + 16 + 4; ++Index)
		{
			// The cast wraps modulo 256: index 36 gives 255 and index 37 gives 262, stored as 6.
			Pixels.Add(static_cast<uint8>(Index * 7 + 3));
		}
		// Both textures get the same pixels and the same source identity. They differ only in
		// storage, which the name's ending selects: "PNG" turns compression on.
		for (const TCHAR* Name : {TEXT("T_SourceRaw"), TEXT("T_SourcePNG")})
		{
			UTexture2D* Texture = Make<UTexture2D>(Name);
			Texture->Source.Init(4, 4, 1, 3, TSF_BGRA8, Pixels.GetData());
			Texture->Source.Id = Id(4);
			Texture->AssetImportData = NewObject<UAssetImportData>(Texture, TEXT("ImportData"));
			(void)Texture->Source.SetPNGCompressed(FString(Name).EndsWith(TEXT("PNG")));
		}
	}

	// Mip 2 is the single 1x1 pixel. The mip is read whole, its byte 1 (green in BGRA) replaced,
	// and written back, so the other three bytes survive. That byte was number 81 of the pixel
	// data, 81 * 7 + 3 = 570, stored as 58, so writing 0xEE is a real change.
	bool SetSmallestMipByte(UTexture* Texture, uint8 Value)
	{
		TArray<uint8> Mip;
		if (!Texture->Source.GetMipData(Mip, 0, 0, 2))
		{
			return false;
		}
		Mip[1] = Value;
		return Texture->Source.SetMipData(0, 0, 2, Mip);
	}

	// Checks the node's own Pins list without descending into sub-pins, skips null entries and
	// returns null when no name matches.
	URigVMPin* FindPin(URigVMNode* Node, const TCHAR* Name)
	{
		for (URigVMPin* Pin : Node->Pins)
		{
			if (Pin && Pin->GetFName() == FName(Name))
			{
				return Pin;
			}
		}
		return nullptr;
	}

	// Reaches most values by the positions the Make functions gave them, so reordering there
	// changes what is edited here. When it returns false, main leaves before SaveAll, so the
	// samples on disk stay as they were.
	bool EditDomains(FString& OutError)
	{
		UMaterial* Material = Find<UMaterial>(TEXT("M_Source"));
		Cast<UMaterialExpressionConstant>(Material->Expressions[0])->R = 0.5f;
		Find<UBlackboardData>(TEXT("BB_Source"))->Keys[1].bInstanceSynced = true;
		// The smallest step worth keeping: near 100, neighbouring float values lie about 7.6e-6
		// apart, so a change of 1e-7 survives only in double precision.
		Find<UStaticMesh>(TEXT("SM_Source"))->GetMeshDescription(1)->VertexPositions[2].Y += 1e-7;
		USkeletalMesh* Skinned = Find<USkeletalMesh>(TEXT("SKM_Source"));
		FSkeletalMeshImportData Lod1;
		// Lod1 is a local copy of the import data, so the moved point has no effect on the mesh
		// until SetLODImportedData stores it again.
		Skinned->LoadLODImportedData(1, Lod1);
		Lod1.Points[1].X += 1e-7;
		Skinned->SetLODImportedData(1, Lod1);
		Find<USoundWave>(TEXT("SW_Source"))->RawData.SetBytes({0, 16, 32, 48, 64, 80, 96, 113});
		Find<ULevelSequence>(TEXT("LS_Source"))->MovieScene->Tracks[0]->Sections[0]->EndFrame = 90;
		// A key moved by 1e-7: the saved package keeps it, so the record changes.
		Find<UAnimSequence>(TEXT("AS_Source"))->DataModel->BoneAnimationTracks[1].InternalTrackData.PosKeys[1].Z += 1e-7;
		UAnimBlueprint* Blueprint = Find<UAnimBlueprint>(TEXT("ABP_Source"));
		Blueprint->UbergraphPages[0]->Nodes[1]->Pins[0]->DefaultValue = TEXT("0.5");
		Cast<USoundNodeWavePlayer>(Find<USoundCue>(TEXT("SC_Source"))->AllNodes[1])->bLooping = true;
		UControlRigBlueprint* Rig = Find<UControlRigBlueprint>(TEXT("CR_Source"));
		// The last argument is true here and false for the control in EditBookkeeping. It
		// separates an authored edit of the bone from a mere change of pose, so the two calls must
		// not be made alike.
		Rig->Hierarchy->SetTransform({ERigElementType::Bone, TEXT("spine")}, FTransform(FVector(0.0, 0.0, 12.0)), true);
		UWidgetBlueprint* Widget = Find<UWidgetBlueprint>(TEXT("WBP_Source"));
		// Widgets were constructed in the tree, so the lookup uses the tree as the outer and not
		// the blueprint.
		UWidget* Title = FindObject<UWidget>(Widget->WidgetTree, TEXT("Title"));
		if (!Title || !Title->Rename(TEXT("Heading")))
		{
			OutError = TEXT("cannot rename the widget Title");
			return false;
		}
		for (const TCHAR* Name : {TEXT("T_SourceRaw"), TEXT("T_SourcePNG")})
		{
			if (!SetSmallestMipByte(Find<UTexture2D>(Name), 0xEE))
			{
				OutError = FString(TEXT("cannot edit the pixels of ")) + Name;
				return false;
			}
		}
		return true;
	}

	// Each change must leave the authored data alone; an assignment to pixels, keys, vertices or
	// node defaults belongs in EditDomains. As there, returning false keeps main from saving.
	bool EditBookkeeping(FString& OutError)
	{
		UMaterial* Material = Find<UMaterial>(TEXT("M_Source"));
		Material->PreviewMesh = FSoftObjectPath(TEXT("/Game/SourceSamples/SM_Source.SM_Source"));
		Material->ThumbnailInfo = NewObject<UThumbnailInfo>(Material, TEXT("Thumbnail"));
		Material->StateId = Id(99);
		Material->LayerParameterExpansion.Add(TEXT("Surface"), true);
		UStaticMesh* Mesh = Find<UStaticMesh>(TEXT("SM_Source"));
		// A new object under a new name takes over as the import record, rather than an existing
		// one being altered.
		Mesh->AssetImportData = NewObject<UAssetImportData>(Mesh, TEXT("Reimported"));
		Mesh->LightingGuid = Id(97);
		USkeletalMesh* Skinned = Find<USkeletalMesh>(TEXT("SKM_Source"));
		Skinned->AssetImportData = NewObject<UAssetImportData>(Skinned, TEXT("Reimported"));
		UAnimSequence* Animation = Find<UAnimSequence>(TEXT("AS_Source"));
		Animation->AssetImportData = NewObject<UAssetImportData>(Animation, TEXT("Reimported"));
		Animation->SetPreviewMesh(Skinned);
		Animation->RawDataGuid = Id(96);
		USoundWave* Wave = Find<USoundWave>(TEXT("SW_Source"));
		Wave->AssetImportData = NewObject<UAssetImportData>(Wave, TEXT("Reimported"));
		Wave->Duration = 2.0f;
		for (const TCHAR* Name : {TEXT("T_SourceRaw"), TEXT("T_SourcePNG")})
		{
			UTexture2D* Texture = Find<UTexture2D>(Name);
			Texture->AssetImportData = NewObject<UAssetImportData>(Texture, TEXT("Reimported"));
			// Replaces the shared Id(4) although the pixels stay the same.
			Texture->Source.ForceGenerateGuid();
		}
		// Recompression: the raw texture is stored as PNG, the PNG one raw.
		if (!Find<UTexture2D>(TEXT("T_SourceRaw"))->Source.SetPNGCompressed(true) || !Find<UTexture2D>(TEXT("T_SourcePNG"))->Source.SetPNGCompressed(false))
		{
			OutError = TEXT("cannot change a texture's storage");
			return false;
		}
		ULevelSequence* Sequence = Find<ULevelSequence>(TEXT("LS_Source"));
		Sequence->MovieScene->Signature = Id(98);
		UControlRigBlueprint* Rig = Find<UControlRigBlueprint>(TEXT("CR_Source"));
		// Moves the control from (0, 5, 10) to (3, 5, 10).
		Rig->Hierarchy->SetTransform({ERigElementType::Control, TEXT("spine_ctrl")}, FTransform(FVector(3.0, 5.0, 10.0)), false);
		Rig->Hierarchy->SetCurveValue({ERigElementType::Curve, TEXT("blink")}, 0.75f);
		Rig->Model->SelectedNodes = {TEXT("SetTransform")};
		// Nodes[0] is the SetTransform node, since MakeRig adds it first. The variable node has no
		// Item pin, so a changed order ends in the error below.
		URigVMPin* Item = FindPin(Rig->Model->Nodes[0], TEXT("Item"));
		if (!Item)
		{
			OutError = TEXT("the rig's unit node has no Item pin");
			return false;
		}
		Item->bIsExpanded = true;
		return true;
	}

	// Renames through the hierarchy by key. The bone has the control spine_ctrl as its child, so
	// the rename concerns more than a single element.
	bool EditRename(FString& OutError)
	{
		UControlRigBlueprint* Rig = Find<UControlRigBlueprint>(TEXT("CR_Source"));
		if (!Rig->Hierarchy->Rename({ERigElementType::Bone, TEXT("spine")}, TEXT("chest")))
		{
			OutError = TEXT("cannot rename the rig's bone spine");
			return false;
		}
		return true;
	}

	// Writes all samples, edited or not, and stops at the first failure; packages saved before
	// that point stay on disk.
	bool SaveAll(const FString& Folder, FString& OutError)
	{
		for (const TCHAR* Name : Names)
		{
			UObject* Asset = Find<UObject>(Name);
			// "/" binds tighter than "+", so the extension joins the name without a separator:
			// "<folder>/SourceSamples/M_Source.uasset". The subfolder has to match the one in
			// Root, or a later --edit run would not find the packages.
			const FString File = Folder / TEXT("SourceSamples") / FString(Name) + FPackageName::GetAssetPackageExtension();
			if (!Asset || !UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File))
			{
				OutError = FString(TEXT("cannot save ")) + Root + Name;
				return false;
			}
		}
		return true;
	}
}

int main(int ArgC, char** ArgV)
{
	// ArgV[2] is read only once ArgC is known to be 4. FString's == ignores case, so "--EDIT" is
	// accepted as well, and so are the set names in other case.
	if (ArgC != 2 && !(ArgC == 4 && FString(UTF8_TO_TCHAR(ArgV[2])) == TEXT("--edit")))
	{
		return Fail(TEXT("usage: SampleGameSourceAssets <content folder> [--edit domains|bookkeeping|rename]"));
	}
	const FString Folder = FPaths::ConvertRelativePathToFull(UTF8_TO_TCHAR(ArgV[1]));
	FString Error;
	if (ArgC == 2)
	{
		// Each of these functions refers only to assets it makes itself, so their order is free.
		MakeMaterial();
		MakeSounds();
		MakeBlackboards();
		MakeSequence();
		MakeMeshes();
		MakeAnimations();
		MakeRig();
		MakeWidget();
		MakeTextures();
	}
	else
	{
		// Has to come before the first LoadPackage, because "/Game/" resolves to this folder.
		FPaths::SetProjectContentDir(Folder + TEXT("/"));
		for (const TCHAR* Name : Names)
		{
			// A package can load without containing the expected asset, so the object is looked up
			// as well.
			if (!LoadPackage(nullptr, *(FString(Root) + Name), LOAD_None) || !Find<UObject>(Name))
			{
				return Fail(FString(TEXT("cannot load ")) + Root + Name);
			}
		}
		const FString Set = UTF8_TO_TCHAR(ArgV[3]);
		// Stays null for an unknown name, which is reported before anything is edited or saved.
		bool (*const Edit)(FString&) = Set == TEXT("domains") ? &EditDomains : Set == TEXT("bookkeeping") ? &EditBookkeeping : Set == TEXT("rename") ? &EditRename : nullptr;
		if (!Edit)
		{
			return Fail(TEXT("unknown edit set: ") + Set);
		}
		if (!Edit(Error))
		{
			return Fail(Error);
		}
	}
	if (!SaveAll(Folder, Error))
	{
		return Fail(Error);
	}
	// The count is the length of Names, 14, also after an edit that touched a single asset,
	// because SaveAll rewrites them all.
	std::printf("SampleGameSourceAssets: %d source samples written into %s\n", static_cast<int>(UE_ARRAY_COUNT(Names)), TCHAR_TO_UTF8(*(Folder / TEXT("SourceSamples"))));
	return 0;
}
