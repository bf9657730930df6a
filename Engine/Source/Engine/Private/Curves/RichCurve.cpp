/*
 * Stores a curve as an array of keys and evaluates it before, between and after them. AddKey
 * inserts in time order, and Eval relies on that order to find the segment around a time. A key
 * handle is just an index into the array, so it holds only until a key is inserted or removed at
 * or before its place.
 */
#include "Curves/RichCurve.h"

#include "Misc/AssertionMacros.h"

bool FRichCurveKey::operator==(const FRichCurveKey& Other) const
{
	return Time == Other.Time && Value == Other.Value && InterpMode == Other.InterpMode && TangentMode == Other.TangentMode
		&& TangentWeightMode == Other.TangentWeightMode && ArriveTangent == Other.ArriveTangent && LeaveTangent == Other.LeaveTangent
		&& ArriveTangentWeight == Other.ArriveTangentWeight && LeaveTangentWeight == Other.LeaveTangentWeight;
}

FKeyHandle FRichCurve::AddKey(float InTime, float InValue)
{
	// Keys of equal time are passed over, so a duplicate lands after the older one: time 1 added
	// to keys at 0, 1 and 2 gets index 2.
	int32 Index = 0;
	while (Index < Keys.Num() && Keys[Index].Time <= InTime)
	{
		++Index;
	}
	Keys.Insert(FRichCurveKey(InTime, InValue), Index);
	return FKeyHandle{Index};
}

FKeyHandle FRichCurve::UpdateOrAddKey(float InTime, float InValue)
{
	// A key found within the tolerance gets the new value only; its time, interpolation and
	// tangents stay.
	const FKeyHandle Existing = FindKey(InTime);
	if (Existing.IsValid())
	{
		Keys[Existing.Index].Value = InValue;
		return Existing;
	}
	return AddKey(InTime, InValue);
}

void FRichCurve::DeleteKey(FKeyHandle KeyHandle)
{
	if (IsKeyHandleValid(KeyHandle))
	{
		Keys.RemoveAt(KeyHandle.Index);
	}
}

FKeyHandle FRichCurve::FindKey(float KeyTime, float KeyTimeTolerance) const
{
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		// The first key within the tolerance wins, even if a later one is nearer.
		if (FMath::Abs(Keys[Index].Time - KeyTime) <= KeyTimeTolerance)
		{
			return FKeyHandle{Index};
		}
	}
	return FKeyHandle();
}

void FRichCurve::SetKeyInterpMode(FKeyHandle KeyHandle, ERichCurveInterpMode NewInterpMode)
{
	if (IsKeyHandleValid(KeyHandle))
	{
		Keys[KeyHandle.Index].InterpMode = NewInterpMode;
	}
}

ERichCurveInterpMode FRichCurve::GetKeyInterpMode(FKeyHandle KeyHandle) const
{
	return IsKeyHandleValid(KeyHandle) ? Keys[KeyHandle.Index].InterpMode.GetValue() : RCIM_Linear;
}

FRichCurveKey& FRichCurve::GetKey(FKeyHandle KeyHandle)
{
	checkf(IsKeyHandleValid(KeyHandle), TEXT("FRichCurve::GetKey may only be called with the handle of an existing key"));
	return Keys[KeyHandle.Index];
}

FRichCurveKey FRichCurve::GetKey(FKeyHandle KeyHandle) const
{
	checkf(IsKeyHandleValid(KeyHandle), TEXT("FRichCurve::GetKey may only be called with the handle of an existing key"));
	return Keys[KeyHandle.Index];
}

float FRichCurve::Eval(float InTime, float InDefaultValue) const
{
	if (Keys.Num() == 0)
	{
		// This value of DefaultValue means the curve has no default of its own, so the caller's
		// counts.
		return DefaultValue == 3.402823466e+38f ? InDefaultValue : DefaultValue;
	}
	const FRichCurveKey& First = Keys[0];
	const FRichCurveKey& Last = Keys.Last();
	if (InTime <= First.Time)
	{
		// A slope needs two keys at different times, or it would divide by zero; otherwise the
		// first value holds. Keys (1, 2) and (3, 6) have slope 2, so time 0 gives 2 + 2 * (0 - 1)
		// = 0.
		if (PreInfinityExtrap == RCCE_Linear && Keys.Num() > 1 && Keys[1].Time > First.Time)
		{
			const float Slope = (Keys[1].Value - First.Value) / (Keys[1].Time - First.Time);
			return First.Value + Slope * (InTime - First.Time);
		}
		return First.Value;
	}
	if (InTime >= Last.Time)
	{
		const FRichCurveKey& BeforeLast = Keys[FMath::Max(Keys.Num() - 2, 0)];
		if (PostInfinityExtrap == RCCE_Linear && Keys.Num() > 1 && Last.Time > BeforeLast.Time)
		{
			const float Slope = (Last.Value - BeforeLast.Value) / (Last.Time - BeforeLast.Time);
			return Last.Value + Slope * (InTime - Last.Time);
		}
		return Last.Value;
	}
	int32 Next = 1;
	// InTime is below the last key's time here, so the loop stops at the last key at the latest
	// and Next stays in range.
	while (Keys[Next].Time <= InTime)
	{
		++Next;
	}
	const FRichCurveKey& A = Keys[Next - 1];
	const FRichCurveKey& B = Keys[Next];
	const float Span = B.Time - A.Time;
	// The key that starts a segment decides how the whole segment is interpolated.
	if (A.InterpMode == RCIM_Constant || Span <= 0.f)
	{
		return A.Value;
	}
	const float Alpha = (InTime - A.Time) / Span;
	if (A.InterpMode == RCIM_Cubic)
	{
		// Hermite basis with the tangents scaled to the span.
		const float T2 = Alpha * Alpha;
		const float T3 = T2 * Alpha;
		return (2.f * T3 - 3.f * T2 + 1.f) * A.Value + (T3 - 2.f * T2 + Alpha) * A.LeaveTangent * Span
			+ (-2.f * T3 + 3.f * T2) * B.Value + (T3 - T2) * B.ArriveTangent * Span;
	}
	return A.Value + (B.Value - A.Value) * Alpha;
}

bool FRichCurve::operator==(const FRichCurve& Other) const
{
	return DefaultValue == Other.DefaultValue && PreInfinityExtrap == Other.PreInfinityExtrap && PostInfinityExtrap == Other.PostInfinityExtrap
		&& Keys == Other.Keys;
}
