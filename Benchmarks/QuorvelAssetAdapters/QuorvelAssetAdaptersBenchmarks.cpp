// Figures of one run that compare directly:
//  - SnapshotAnimBlueprint/N beside ExportAnimBlueprintNodes/N: the snapshot of an Animation
//    Blueprint whose graph holds N linked nodes, and one text export pass over the same nodes'
//    properties and pins. Goal: at most 2x at 5,000; 10,000 at most 11x 1,000.
//  - SnapshotMaterial/N beside ExportMaterialExpressions/N: the same for a material with N
//    expressions. SnapshotMixedMaterial/N beside ExportMixedMaterialExpressions/N: the same with
//    constants and sums made in turn, so the expressions' paths do not come in sorted order.
//    SnapshotMaterial/N beside ExportAndDigestMaterialExpressions/N: the same export plus one
//    SHA-256 pass over the text the snapshot digests. Goal: at most 2x at 5,000.
//  - TextureCold/<png> beside ReadAndHashMips/<png>: the pixel capture of a 4096x4096 BGRA8
//    texture with its full mip chain, raw (0) or PNG-stored (1), with an empty cache; beside the
//    engine's reader (the payload decompressed once, every mip a slice of it) plus SHA-256 of
//    those bytes (and of the payload when PNG-stored). Goal: at most 1.15x.
//  - TextureLayered/<png> beside TextureOneLayer/<png>: the cold pixel capture of 128 layers of
//    64x64 BGRA8 with seven mips each, beside one layer of 128 slices of the same size (the same
//    pixel bytes in 7 mips instead of 896). Goal: at most 1.5x.
//  - TextureWarmPng beside HashPayload: a repeated capture of the PNG-stored texture beside one
//    SHA-256 of its payload. Goal: at most 1.1x.
//  - BoneTracksWarm/F beside ExportBoneTracks/F: a repeated bone track baseline of 64 bones of F
//    frames beside the engine's export of the property. Goal: at most 0.25x at 1,000 frames.
//    BoneTracksCold/F and BoneTracksWarm/F: 1,000 frames at most 11x 100 frames.
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelBoneTrackExport.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Adapters/QuorvelTextureSource.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimDataModel.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Texture.h"
#include "Materials/MaterialInterface.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <openssl/evp.h>

namespace
{
	UPackage* NewPackage(const TCHAR* Name)
	{
		static int32 Counter = 0;
		return CreatePackage(*FString::Printf(TEXT("/Game/Bench/%s_%d"), Name, ++Counter));
	}

	// One pass of the engine's text export over every property of the object.
	void ExportProperties(UObject* Object, FString& Out)
	{
		for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
		{
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				It->ExportTextItem(Out, It->ContainerPtrToValuePtr<void>(Object, Index), nullptr, Object, PPF_None);
			}
		}
	}

	// One object set per kind and size, made on first use and kept rooted for the whole run: every
	// repetition and estimation run of a size, and its export reference, work on the same objects,
	// so the heap and the object table do not grow from one run to the next.
	template <typename ObjectType, typename MakeType>
	ObjectType* Kept(int64 Key, MakeType&& Make)
	{
		static TMap<int64, ObjectType*> Made;
		if (ObjectType* const* Found = Made.Find(Key))
		{
			return *Found;
		}
		ObjectType* Object = Make();
		Object->AddToRoot();
		Made.Add(Key, Object);
		return Object;
	}

	UAnimBlueprint* NewAnimBlueprint(int32 Nodes)
	{
		UPackage* Package = NewPackage(TEXT("ABP_Bench"));
		UAnimBlueprint* Blueprint = NewObject<UAnimBlueprint>(Package, TEXT("ABP_Bench"), RF_Public | RF_Standalone);
		UEdGraph* Graph = NewObject<UEdGraph>(Blueprint, TEXT("AnimGraph"));
		Blueprint->FunctionGraphs.Add(Graph);
		UEdGraphPin* Previous = nullptr;
		for (int32 Index = 0; Index < Nodes; ++Index)
		{
			UEdGraphNode* Node = NewObject<UEdGraphNode>(Graph);
			Node->NodeGuid = FGuid(Index + 1, 2, 3, 4);
			UEdGraphPin* In = Node->CreatePin(EGPD_Input, FName(TEXT("float")), FName(TEXT("In")));
			In->DefaultValue = FString::FromInt(Index);
			UEdGraphPin* Out = Node->CreatePin(EGPD_Output, FName(TEXT("float")), FName(TEXT("Out")));
			if (Previous)
			{
				Previous->MakeLinkTo(In);
			}
			Previous = Out;
			Graph->AddNode(Node);
		}
		return Blueprint;
	}

	UAnimBlueprint* MakeAnimBlueprint(int32 Nodes)
	{
		return Kept<UAnimBlueprint>(Nodes, [Nodes] { return NewAnimBlueprint(Nodes); });
	}

	// Constants alone, or constants and sums of the constant before in turn (bMixed).
	UMaterial* NewMaterial(int32 Expressions, bool bMixed)
	{
		UPackage* Package = NewPackage(TEXT("M_Bench"));
		UMaterial* Material = NewObject<UMaterial>(Package, TEXT("M_Bench"), RF_Public | RF_Standalone);
		UMaterialExpressionConstant* Previous = nullptr;
		for (int32 Index = 0; Index < Expressions; ++Index)
		{
			if (bMixed && Index % 2 == 1)
			{
				UMaterialExpressionAdd* Add = NewObject<UMaterialExpressionAdd>(Material);
				Add->Material = Material;
				Add->A = Previous;
				Add->ConstB = static_cast<float>(Index) * 0.25f;
				Material->Expressions.Add(Add);
				continue;
			}
			UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material);
			Constant->Material = Material;
			Constant->R = static_cast<float>(Index) * 0.25f;
			Material->Expressions.Add(Constant);
			Previous = Constant;
		}
		return Material;
	}

	UMaterial* MakeMaterial(int32 Expressions, bool bMixed = false)
	{
		return Kept<UMaterial>(int64(Expressions) * 2 + (bMixed ? 1 : 0), [=] { return NewMaterial(Expressions, bMixed); });
	}

	void Snapshot(UObject* Asset, benchmark::State& State)
	{
		FQuorvelAssetRule Rule;
		for (auto _ : State)
		{
			TArray<FQuorvelAssetFieldInfo> Fields;
			FString Error;
			if (!QuorvelAssetAdapters::Snapshot(Asset, Rule, Fields, Error))
			{
				State.SkipWithError("snapshot failed");
				return;
			}
			benchmark::DoNotOptimize(Fields);
		}
	}

	void SnapshotAnimBlueprint(benchmark::State& State)
	{
		FOutputDeviceRedirector::SetConsoleMuted(true);
		Snapshot(MakeAnimBlueprint(static_cast<int32>(State.range(0))), State);
	}
	BENCHMARK(SnapshotAnimBlueprint)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void ExportAnimBlueprintNodes(benchmark::State& State)
	{
		UAnimBlueprint* Blueprint = MakeAnimBlueprint(static_cast<int32>(State.range(0)));
		for (auto _ : State)
		{
			FString Out;
			for (UEdGraphNode* Node : Blueprint->FunctionGraphs[0]->Nodes)
			{
				ExportProperties(Node, Out);
				for (UEdGraphPin* Pin : Node->Pins)
				{
					ExportProperties(Pin, Out);
				}
			}
			benchmark::DoNotOptimize(Out);
		}
	}
	BENCHMARK(ExportAnimBlueprintNodes)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void SnapshotMaterial(benchmark::State& State)
	{
		Snapshot(MakeMaterial(static_cast<int32>(State.range(0))), State);
	}
	BENCHMARK(SnapshotMaterial)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void ExportMaterialExpressions(benchmark::State& State)
	{
		UMaterial* Material = MakeMaterial(static_cast<int32>(State.range(0)));
		for (auto _ : State)
		{
			FString Out;
			for (UMaterialExpression* Expression : Material->Expressions)
			{
				ExportProperties(Expression, Out);
			}
			benchmark::DoNotOptimize(Out);
		}
	}
	BENCHMARK(ExportMaterialExpressions)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

	// The text the material's snapshot digests: each expression's record (its path under the
	// material, its class path and its canonical properties, length-prefixed), made once per size.
	const FString& DigestedMaterialText(int32 Expressions)
	{
		static TMap<int32, FString> Made;
		if (const FString* Found = Made.Find(Expressions))
		{
			return *Found;
		}
		UMaterial* Material = MakeMaterial(Expressions);
		FString Text;
		for (UMaterialExpression* Expression : Material->Expressions)
		{
			FString Properties;
			FString Error;
			if (!QuorvelAssetAdapters::TryCanonicalProperties(Expression, Material, Properties, Error))
			{
				return Made.Add(Expressions, FString());
			}
			QuorvelAssetAdapters::AppendLengthPrefixed(Text, Expression->GetPathName(Material));
			QuorvelAssetAdapters::AppendLengthPrefixed(Text, Expression->GetClass()->GetPathName());
			QuorvelAssetAdapters::AppendLengthPrefixed(Text, Properties);
		}
		return Made.Add(Expressions, MoveTemp(Text));
	}

	// ExportMaterialExpressions/N plus one SHA-256 pass, with the snapshot's own hasher, over the
	// text the snapshot digests: the work any snapshot of the expressions must do.
	void ExportAndDigestMaterialExpressions(benchmark::State& State)
	{
		const int32 Expressions = static_cast<int32>(State.range(0));
		UMaterial* Material = MakeMaterial(Expressions);
		const FString& Digested = DigestedMaterialText(Expressions);
		if (Digested.IsEmpty())
		{
			State.SkipWithError("no canonical text");
			return;
		}
		for (auto _ : State)
		{
			FString Out;
			for (UMaterialExpression* Expression : Material->Expressions)
			{
				ExportProperties(Expression, Out);
			}
			QuorvelAssetAdapters::FSha256TextStream Stream;
			Stream.Append(*Digested, Digested.Len());
			FString Digest;
			if (!Stream.Finish(Digest))
			{
				State.SkipWithError("digest failed");
				return;
			}
			benchmark::DoNotOptimize(Out);
			benchmark::DoNotOptimize(Digest);
		}
	}
	BENCHMARK(ExportAndDigestMaterialExpressions)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

	void SnapshotMixedMaterial(benchmark::State& State)
	{
		Snapshot(MakeMaterial(static_cast<int32>(State.range(0)), true), State);
	}
	BENCHMARK(SnapshotMixedMaterial)->Arg(5000)->Unit(benchmark::kMillisecond);

	void ExportMixedMaterialExpressions(benchmark::State& State)
	{
		UMaterial* Material = MakeMaterial(static_cast<int32>(State.range(0)), true);
		for (auto _ : State)
		{
			FString Out;
			for (UMaterialExpression* Expression : Material->Expressions)
			{
				ExportProperties(Expression, Out);
			}
			benchmark::DoNotOptimize(Out);
		}
	}
	BENCHMARK(ExportMixedMaterialExpressions)->Arg(5000)->Unit(benchmark::kMillisecond);

	// 4096x4096 BGRA8 with its thirteen mips; the pixels are a pattern that compresses like a
	// photograph would not, so the figures do not flatter the PNG path.
	UTexture2D* BigTexture(bool bPNG)
	{
		static UTexture2D* Textures[2] = {};
		UTexture2D*& Texture = Textures[bPNG ? 1 : 0];
		if (Texture == nullptr)
		{
			Texture = NewObject<UTexture2D>(NewPackage(TEXT("T_Bench")), TEXT("T_Bench"), RF_Public | RF_Standalone);
			Texture->AddToRoot();
			int64 Bytes = 0;
			for (int32 Mip = 0; Mip < 13; ++Mip)
			{
				Bytes += int64(FMath::Max(1, 4096 >> Mip)) * FMath::Max(1, 4096 >> Mip) * 4;
			}
			TArray<uint8> Pixels;
			Pixels.SetNumUninitialized(static_cast<int32>(Bytes));
			uint32 Seed = 12345;
			for (uint8& Byte : Pixels)
			{
				Seed = Seed * 1103515245u + 12345u;
				Byte = static_cast<uint8>((Seed >> 16) & 0x3F);
			}
			Texture->Source.Init(4096, 4096, 1, 13, TSF_BGRA8, Pixels.GetData());
			Texture->Source.SetPNGCompressed(bPNG);
		}
		return Texture;
	}

	void Sha256(const void* Data, size_t Size, unsigned char (&Out)[32])
	{
		unsigned int Length = 0;
		EVP_Digest(Data, Size, Out, &Length, EVP_sha256(), nullptr);
	}

	void CaptureOnce(UTexture* Texture, benchmark::State& State)
	{
		FString Digest;
		TArray<FString> Entries;
		FString Error;
		if (!QuorvelAssetAdapters::CaptureTextureSource(Texture, Digest, Entries, Error))
		{
			State.SkipWithError("capture failed");
		}
		benchmark::DoNotOptimize(Digest);
	}

	void TextureCold(benchmark::State& State)
	{
		UTexture2D* Texture = BigTexture(State.range(0) != 0);
		for (auto _ : State)
		{
			QuorvelAssetAdapters::ResetTextureSourceCache();
			CaptureOnce(Texture, State);
		}
	}
	BENCHMARK(TextureCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void ReadAndHashMips(benchmark::State& State)
	{
		UTexture2D* Texture = BigTexture(State.range(0) != 0);
		const FTextureSource& Source = Texture->Source;
		for (auto _ : State)
		{
			unsigned char Digest[32];
			if (Source.IsPNGCompressed())
			{
				Source.OperateOnLoadedBulkData([&](TArrayView<const uint8> Payload) { Sha256(Payload.GetData(), Payload.Num(), Digest); });
			}
			const FTextureSource::FMipData Mips = Source.GetMipData(nullptr);
			TArray<uint8> Mip;
			for (int32 Index = 0; Index < Source.NumMips; ++Index)
			{
				Mips.GetMipData(Mip, 0, 0, Index);
				Sha256(Mip.GetData(), Mip.Num(), Digest);
			}
			benchmark::DoNotOptimize(Digest);
		}
	}
	BENCHMARK(ReadAndHashMips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	// 128 layers of 64x64 BGRA8 with their seven mips (Layers = 128), or one layer of 128 slices of
	// the same size (Layers = 1): the same number of pixel bytes, read as 896 mips or as 7.
	UTexture2D* LayeredTexture(int32 Layers, bool bPNG)
	{
		static UTexture2D* Textures[2][2] = {};
		UTexture2D*& Texture = Textures[Layers > 1 ? 1 : 0][bPNG ? 1 : 0];
		if (Texture == nullptr)
		{
			const FString Name = FString::Printf(TEXT("T_Layers%d_%d"), Layers, bPNG ? 1 : 0);
			Texture = NewObject<UTexture2D>(NewPackage(*Name), FName(*Name), RF_Public | RF_Standalone);
			Texture->AddToRoot();
			const int32 Slices = 128 / Layers;
			Texture->Source.Init(64, 64, Slices, 7, TSF_BGRA8);
			Texture->Source.NumLayers = Layers;
			Texture->Source.LayerFormat.Init(TSF_BGRA8, Layers);
			const int32 Bytes = Texture->Source.BulkData.Num() * Layers;
			Texture->Source.BulkData.SetNumUninitialized(Bytes);
			uint32 Seed = 12345;
			for (uint8& Byte : Texture->Source.BulkData)
			{
				Seed = Seed * 1103515245u + 12345u;
				Byte = static_cast<uint8>((Seed >> 16) & 0x3F);
			}
			Texture->Source.SetPNGCompressed(bPNG);
		}
		return Texture;
	}

	// TextureLayered/<png> beside TextureOneLayer/<png>: the cold pixel capture of each.
	void CaptureLayered(benchmark::State& State, int32 Layers)
	{
		UTexture2D* Texture = LayeredTexture(Layers, State.range(0) != 0);
		for (auto _ : State)
		{
			QuorvelAssetAdapters::ResetTextureSourceCache();
			CaptureOnce(Texture, State);
		}
	}

	void TextureLayered(benchmark::State& State)
	{
		CaptureLayered(State, 128);
	}
	BENCHMARK(TextureLayered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void TextureOneLayer(benchmark::State& State)
	{
		CaptureLayered(State, 1);
	}
	BENCHMARK(TextureOneLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void TextureWarmPng(benchmark::State& State)
	{
		UTexture2D* Texture = BigTexture(true);
		QuorvelAssetAdapters::ResetTextureSourceCache();
		CaptureOnce(Texture, State);
		for (auto _ : State)
		{
			CaptureOnce(Texture, State);
		}
	}
	BENCHMARK(TextureWarmPng)->Unit(benchmark::kMillisecond);

	void HashPayload(benchmark::State& State)
	{
		UTexture2D* Texture = BigTexture(true);
		for (auto _ : State)
		{
			unsigned char Digest[32];
			Texture->Source.OperateOnLoadedBulkData([&](TArrayView<const uint8> Payload) { Sha256(Payload.GetData(), Payload.Num(), Digest); });
			benchmark::DoNotOptimize(Digest);
		}
	}
	BENCHMARK(HashPayload)->Unit(benchmark::kMillisecond);

	UAnimDataModel* NewTracks(int32 Frames)
	{
		UAnimDataModel* Model = NewObject<UAnimDataModel>(NewPackage(TEXT("AD_Bench")), TEXT("AD_Bench"), RF_Public | RF_Standalone);
		for (int32 Bone = 0; Bone < 64; ++Bone)
		{
			FBoneAnimationTrack& Track = Model->BoneAnimationTracks.AddDefaulted_GetRef();
			Track.Name = FName(*FString::Printf(TEXT("Bone%d"), Bone));
			Track.BoneTreeIndex = Bone;
			for (int32 Frame = 0; Frame < Frames; ++Frame)
			{
				Track.InternalTrackData.PosKeys.Add(FVector(Frame * 0.1, Bone, 1.0 / (Frame + 1)));
				Track.InternalTrackData.RotKeys.Add(FQuat(0.0, 0.0, std::sin(Frame * 0.01), std::cos(Frame * 0.01)));
				Track.InternalTrackData.ScaleKeys.Add(FVector(1.0));
			}
		}
		return Model;
	}

	UAnimDataModel* MakeTracks(int32 Frames)
	{
		return Kept<UAnimDataModel>(Frames, [Frames] { return NewTracks(Frames); });
	}

	const FProperty* TracksProperty()
	{
		return UAnimDataModel::StaticClass()->FindPropertyByName(FName(TEXT("BoneAnimationTracks")));
	}

	void BoneTracks(benchmark::State& State, bool bWarm)
	{
		UAnimDataModel* Model = MakeTracks(static_cast<int32>(State.range(0)));
		const FProperty* Tracks = TracksProperty();
		QuorvelAssetAdapters::ResetBoneTrackExportCache();
		FString Text;
		// A warm capture is measured against a cache that already holds this content; prime it
		// outside the timed loop, since a large count may run the loop only once.
		if (bWarm && !QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Text))
		{
			State.SkipWithError("layout refused");
			return;
		}
		for (auto _ : State)
		{
			if (!bWarm)
			{
				// Cold: neither the export nor the key arrays' texts have been seen.
				QuorvelAssetAdapters::ResetBoneTrackExportCache();
				QuorvelAssetAdapters::ResetVectorArrayCache();
			}
			if (!QuorvelAssetAdapters::CaptureBoneAnimationTracks(Tracks, Model, Model, Text))
			{
				State.SkipWithError("layout refused");
				return;
			}
			benchmark::DoNotOptimize(Text);
		}
	}

	void BoneTracksWarm(benchmark::State& State)
	{
		BoneTracks(State, true);
	}
	BENCHMARK(BoneTracksWarm)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

	void BoneTracksCold(benchmark::State& State)
	{
		BoneTracks(State, false);
	}
	BENCHMARK(BoneTracksCold)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

	void ExportBoneTracks(benchmark::State& State)
	{
		UAnimDataModel* Model = MakeTracks(static_cast<int32>(State.range(0)));
		const FProperty* Tracks = TracksProperty();
		for (auto _ : State)
		{
			FString Text;
			Tracks->ExportTextItem(Text, Tracks->ContainerPtrToValuePtr<void>(Model, 0), nullptr, Model, PPF_None);
			benchmark::DoNotOptimize(Text);
		}
	}
	BENCHMARK(ExportBoneTracks)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
