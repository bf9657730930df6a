/*
 * Advances a playback position each tick while playing, then wraps or stops at the end.
 */
#include "Components/TimelineComponent.h"

UTimelineComponent::UTimelineComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

void UTimelineComponent::Play()
{
	bPlaying = true;
}

void UTimelineComponent::PlayFromStart()
{
	Position = 0.0f;
	bPlaying = true;
}

void UTimelineComponent::Stop()
{
	bPlaying = false;
}

void UTimelineComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	if (!bPlaying)
	{
		return;
	}
	Position += DeltaTime;
	if (Position < Length)
	{
		return;
	}
	if (bLooping && Length > 0.0f)
	{
		// Repeated subtraction keeps the overshoot across several loops: with Length 2, position
		// 5.5 becomes 1.5. The check for a positive Length keeps this loop finite.
		while (Position >= Length)
		{
			Position -= Length;
		}
		return;
	}
	Position = Length;
	bPlaying = false;
}
