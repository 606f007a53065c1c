#pragma once
// What a texture keeps up to date in every texture environment that samples it. An
// environment links its record into the texture's user list when it is given the
// texture; the texture copies its UV scale and mip bias into the record whenever they
// change and raises the record's change counter, so that the environment is sent to the
// device again on its next use.

#include "Runtime/Utilities/List.h"

#include <cstdint>

struct TextureUser
{
    TextureUser() : userNode(this) {}
    TextureUser(const TextureUser&) = delete;
    TextureUser& operator=(const TextureUser&) = delete;

    // In the user list of at most one texture; leaves it when destroyed.
    ListNode<TextureUser> userNode;
    float uvScale[2] = {1.0f, 1.0f};
    float mipBias = 0.0f;
    std::int32_t changeCounter = 0;
};
