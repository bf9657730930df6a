/*
 * Checks that the math structs are visible to reflection with the right paths, sizes and component
 * types, and that their values survive text and JSON. Most text checks build a property for the
 * struct type and export or import a local value through it. Two text forms are covered: the usual
 * one with six decimals, which may round, and the saved one, which has to restore the exact bytes.
 */
#include "UObject/MathStructs.h"
#include "UObject/MathVariantStructs.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "JsonObjectConverter.h"
#include "UObject/UnrealType.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <string>

namespace
{
	// Builds a property with no owner at offset 0, so that a value on the stack can be handed to
	// it directly. The caller owns the result through the unique_ptr.
	template <typename T>
	std::unique_ptr<FProperty> MakeProperty()
	{
		return std::unique_ptr<FProperty>(
			UE::CoreUObject::Private::TPropertyFactory<T>::Create(FFieldVariant(), FName(TEXT("Value")), 0, CPF_None));
	}

	// No default value is passed to compare against, and the expected texts list every component,
	// zeros included.
	template <typename T>
	std::string Export(const T& Value)
	{
		FString Text;
		MakeProperty<T>()->ExportTextItem(Text, &Value, nullptr, nullptr, PPF_None);
		return Utf8(Text);
	}
}

TEST(MathStructs, ReflectedInCoreUObjectWithDoubleComponents)
{
	struct FCase
	{
		UScriptStruct* Struct;
		const char* Path;
		int32 Size;
	};
	// The sizes come from sizeof, so the reflected size has to agree with the C++ layout, whatever
	// padding that has.
	const FCase Cases[] = {
		{TBaseStructure<FVector>::Get(), "/Script/CoreUObject.Vector", static_cast<int32>(sizeof(FVector))},
		{TBaseStructure<FRotator>::Get(), "/Script/CoreUObject.Rotator", static_cast<int32>(sizeof(FRotator))},
		{TBaseStructure<FQuat>::Get(), "/Script/CoreUObject.Quat", static_cast<int32>(sizeof(FQuat))},
		{TBaseStructure<FTransform>::Get(), "/Script/CoreUObject.Transform", static_cast<int32>(sizeof(FTransform))},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_NE(Case.Struct, nullptr) << Case.Path;
		EXPECT_EQ(Utf8(Case.Struct->GetPathName()), Case.Path);
		EXPECT_EQ(Case.Struct->GetPropertiesSize(), Case.Size) << Case.Path;
	}
	EXPECT_TRUE(TBaseStructure<FRotator>::Get()->FindPropertyByName(FName(TEXT("Yaw")))->IsA<FDoubleProperty>());
	EXPECT_TRUE(TBaseStructure<FTransform>::Get()->FindPropertyByName(FName(TEXT("Scale3D")))->IsA<FStructProperty>());
}

TEST(MathStructs, VariantStructuresArePlainDataOfTheirOwn)
{
	struct FCase
	{
		UScriptStruct* Struct;
		const char* Path;
		int32 Size;
		bool bFloat;
	};
	// Each size is the component count times the component width: Vector3f is 3 * 4 = 12 bytes,
	// Vector3d is 3 * 8 = 24.
	const FCase Cases[] = {
		{TBaseStructure<FVector2D>::Get(), "/Script/CoreUObject.Vector2D", 16, false},
		{TBaseStructure<FVector4>::Get(), "/Script/CoreUObject.Vector4", 32, false},
		{TVariantStructure<FVector2f>::Get(), "/Script/CoreUObject.Vector2f", 8, true},
		{TVariantStructure<FVector3f>::Get(), "/Script/CoreUObject.Vector3f", 12, true},
		{TVariantStructure<FVector3d>::Get(), "/Script/CoreUObject.Vector3d", 24, false},
		{TVariantStructure<FVector4f>::Get(), "/Script/CoreUObject.Vector4f", 16, true},
		{TVariantStructure<FVector4d>::Get(), "/Script/CoreUObject.Vector4d", 32, false},
		{TVariantStructure<FQuat4f>::Get(), "/Script/CoreUObject.Quat4f", 16, true},
		{TVariantStructure<FQuat4d>::Get(), "/Script/CoreUObject.Quat4d", 32, false},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_NE(Case.Struct, nullptr) << Case.Path;
		EXPECT_EQ(Utf8(Case.Struct->GetPathName()), Case.Path);
		EXPECT_EQ(Case.Struct->GetPropertiesSize(), Case.Size) << Case.Path;
		EXPECT_NE(Case.Struct->StructFlags & STRUCT_IsPlainOldData, 0u) << Case.Path;
		const FProperty* X = Case.Struct->FindPropertyByName(FName(TEXT("X")));
		// Stops the test here, because the next line dereferences X.
		ASSERT_NE(X, nullptr) << Case.Path;
		// Compared with the flag instead of just expected true, so a double struct that was given
		// float components fails as well.
		EXPECT_EQ(X->IsA<FFloatProperty>(), Case.bFloat) << Case.Path;
	}
	// The double forms are structures apart from the plain ones, and "Vector2d" is "Vector2D".
	EXPECT_NE(TVariantStructure<FVector3d>::Get(), TBaseStructure<FVector>::Get());
	EXPECT_NE(TVariantStructure<FQuat4d>::Get(), TBaseStructure<FQuat>::Get());
	EXPECT_EQ(TVariantStructure<FVector2d>::Get(), TBaseStructure<FVector2D>::Get());
	EXPECT_EQ(Export(FVector3f{1.5f, -2.0f, 0.25f}), "(X=1.500000,Y=-2.000000,Z=0.250000)");
	// An FQuat4f made from empty braces is the identity, with W at 1, and not four zeros.
	EXPECT_EQ(Export(FQuat4f{}), "(X=0.000000,Y=0.000000,Z=0.000000,W=1.000000)");
	EXPECT_EQ(Export(FVector2D(3.0, 4.0)), "(X=3.000000,Y=4.000000)");
}

TEST(MathStructs, ExportWithSixDecimals)
{
	EXPECT_EQ(Export(FVector(1.0, 2.0, 3.0)), "(X=1.000000,Y=2.000000,Z=3.000000)");
	EXPECT_EQ(Export(FRotator(-90.0, 0.5, 180.0)), "(Pitch=-90.000000,Yaw=0.500000,Roll=180.000000)");
	EXPECT_EQ(Export(FQuat::Identity), "(X=0.000000,Y=0.000000,Z=0.000000,W=1.000000)");
	// The scale is not passed in and comes out as 1 on each axis.
	EXPECT_EQ(Export(FTransform(FQuat::Identity, FVector(1.0, 2.0, 3.0))),
		"(Rotation=(X=0.000000,Y=0.000000,Z=0.000000,W=1.000000),Translation=(X=1.000000,Y=2.000000,Z=3.000000),"
		"Scale3D=(X=1.000000,Y=1.000000,Z=1.000000))");
}

TEST(MathStructs, ImportTable)
{
	struct FCase
	{
		const char16_t* Text;
		bool bOk;
		FVector Expected;
	};
	// Three distinct nonzero values, so a component left alone can be told from one that was
	// zeroed or swapped.
	const FVector Start(7.0, 8.0, 9.0);
	// Components may come in any order and may be left out: "(Z=3,X=-1.5e2)" gives X = -150 and Z
	// = 3 while Y stays 8. A failed import is not rolled back: "(X=1,W=2)" stops at the unknown W
	// after X has been written, so the value is (1, 8, 9). Without the parentheses nothing is
	// written.
	const FCase Cases[] = {
		{u"(X=1.000000,Y=2.000000,Z=3.000000)", true, FVector(1.0, 2.0, 3.0)},
		{u"(Z=3,X=-1.5e2)", true, FVector(-150.0, 8.0, 3.0)},
		{u"()", true, Start},
		{u"(X=abc)", false, Start},
		{u"(X=1,W=2)", false, FVector(1.0, 8.0, 9.0)},
		{u"X=1", false, Start},
	};
	const std::unique_ptr<FProperty> Property = MakeProperty<FVector>();
	for (const FCase& Case : Cases)
	{
		FVector Value = Start;
		const TCHAR* End = Property->ImportText_Direct(Case.Text, &Value, nullptr, PPF_None);
		// A null return is the sign of failure; the value is compared in both outcomes, since a
		// failure may leave it partly changed.
		EXPECT_EQ(End != nullptr, Case.bOk) << Utf8(FString(Case.Text));
		EXPECT_EQ(Value, Case.Expected) << Utf8(FString(Case.Text));
	}
}

TEST(MathStructs, ComponentsAreDoublesToJson)
{
	// These numbers have exact binary forms, so the checks below can compare with plain equality.
	const FTransform Value(FQuat::Identity, FVector(1.5, -2.0, 3.0), FVector(1.0, 1.0, 2.0));
	const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	ASSERT_TRUE(FJsonObjectConverter::UStructToJsonObject(TBaseStructure<FTransform>::Get(), &Value, Json));
	const TSharedPtr<FJsonObject> Translation = Json->GetObjectField(TEXT("translation"));
	ASSERT_TRUE(Translation.IsValid());
	EXPECT_EQ(Translation->GetNumberField(TEXT("x")), 1.5);
	EXPECT_EQ(Translation->GetNumberField(TEXT("y")), -2.0);
	EXPECT_EQ(Json->GetObjectField(TEXT("scale3D"))->GetNumberField(TEXT("z")), 2.0);

	FTransform Back;
	ASSERT_TRUE(FJsonObjectConverter::JsonObjectToUStruct(Json, TBaseStructure<FTransform>::Get(), &Back));
	// A tolerance of zero: the trip through JSON numbers may not lose anything.
	EXPECT_TRUE(Back.Equals(Value, 0.0));
}

TEST(MathStructs, TransformRoundTripsThroughText)
{
	// The rotator is stored as a quaternion whose components do not end within six decimals.
	// Rounding moves each by at most 0.0000005, which the tolerance of 1e-6 below allows for; the
	// translation and scale are short enough to be written exactly.
	const FTransform Original(FRotator(10.0, 270.0, -30.0), FVector(1.25, -2.0, 1000.0), FVector(1.0, 2.0, 0.5));
	const std::unique_ptr<FProperty> Property = MakeProperty<FTransform>();
	FString Text;
	Property->ExportTextItem(Text, &Original, nullptr, nullptr, PPF_None);
	FTransform Imported;
	ASSERT_NE(Property->ImportText_Direct(*Text, &Imported, nullptr, PPF_None), nullptr) << Utf8(Text);
	EXPECT_TRUE(Imported.Equals(Original, 1.e-6)) << Utf8(Text);
}

TEST(MathStructs, TheSavedFormReadsBackEveryBit)
{
	// Values six decimals would round: a 1e-7 step, tiny and huge magnitudes, a float that is not
	// a short decimal.
	const FVector Vector(1.0000001, -2.5e-7, 1.0e300);
	const FVector3f Floats{1.0000001f, 3.3333333f, -7.0e-9f};
	const FRotator Rotator(10.00000001, 0.1, -179.9999999);
	const FTransform Transform(FQuat(0.1, 0.2, 0.3, 0.9273618495495704), FVector(1e-7, 2.0, 3.0), FVector(1.0, 1.0, 1.0000001));
	// Exports with the flag for the saved form, imports into a fresh value and returns the text,
	// so that callers can also check its spelling. The import needs no matching flag.
	auto RoundTrip = [](const auto& Value)
	{
		using T = std::decay_t<decltype(Value)>;
		const std::unique_ptr<FProperty> Property = MakeProperty<T>();
		FString Text;
		Property->ExportTextItem(Text, &Value, nullptr, nullptr, PPF_SerializedAsImportText);
		T Imported{};
		EXPECT_NE(Property->ImportText_Direct(*Text, &Imported, nullptr, PPF_None), nullptr) << Utf8(Text);
		// A byte comparison has no tolerance and, unlike ==, would also tell -0.0 from 0.0.
		EXPECT_EQ(std::memcmp(&Imported, &Value, sizeof(T)), 0) << Utf8(Text);
		return Utf8(Text);
	};
	// Only the digits needed to restore the value are written, with an exponent for very small or
	// large magnitudes: 1.0e300 becomes 1e+300.
	EXPECT_EQ(RoundTrip(Vector), "(X=1.0000001,Y=-2.5e-07,Z=1e+300)");
	EXPECT_EQ(RoundTrip(Floats), "(X=1.0000001,Y=3.3333333,Z=-7e-09)");
	RoundTrip(Rotator);
	RoundTrip(Transform);
	// Every other export keeps the engine's six decimals.
	EXPECT_EQ(Export(Vector).substr(0, 16), "(X=1.000000,Y=-0");
}
