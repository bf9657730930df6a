/*
 * An empty base with a virtual destructor, letting unrelated features share one pointer type.
 */
#pragma once

class IModularFeature
{
public:
	virtual ~IModularFeature() = default;
};
