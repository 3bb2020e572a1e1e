// Dynamic vertex buffers of the geometry records on the recording device:
// made in the default pool, zeroed, made again by the first lock after a
// reset, and never made again for a lock that fails while the buffer is held.

#include <gtest/gtest.h>

#include "gfx/geometry.h"
#include "gfx/recording/recording_device.h"
#include "tests/test_services.h"

namespace {

using gfx::CallKind;

TEST(DynamicMesh, IsMadeDynamicInTheDefaultPoolAndStartsAsZeros) {
  TestServices services;
  gfx::RecordingDevice& device = services.device;
  DS_SimpleMesh<DX_V::PCT> mesh;
  ASSERT_TRUE(mesh.CreateDynamicVertexBuffer(8));
  EXPECT_EQ(mesh.vertexCount, 8u);
  const auto made = device.CallsOf(CallKind::CreateVertexBuffer);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->pool, gfx::Pool::Default);
  EXPECT_EQ(made[0]->usage, gfx::usage::kDynamic | gfx::usage::kWriteOnly);
  EXPECT_EQ(made[0]->size, 8 * sizeof(DX_V::PCT));
  EXPECT_EQ(made[0]->value, DX_V::PCT::kFVF);
  const auto* vb = dynamic_cast<gfx::RecordingVertexBuffer*>(mesh.vertexBuffer.get());
  ASSERT_NE(vb, nullptr);
  for (uint8_t b : vb->Bytes()) ASSERT_EQ(b, 0);

  // A managed buffer made in its place is made again by nothing.
  ASSERT_TRUE(mesh.CreateVertexBuffer(4));
  device.ReleaseDefaultPool();
  EXPECT_FALSE(mesh.VertexBufferLost());
  EXPECT_NE(mesh.Lock(), nullptr);
  mesh.Unlock();
}

TEST(DynamicMesh, TheFirstLockAfterAResetMakesItAgainAndSaysSo) {
  TestServices services;
  gfx::RecordingDevice& device = services.device;
  DS_SimpleMesh<DX_V::PT> mesh;
  ASSERT_TRUE(mesh.CreateDynamicVertexBuffer(6));
  const gfx::VertexBuffer* first = mesh.vertexBuffer.get();
  bool remade = true;
  ASSERT_NE(mesh.Lock(&remade), nullptr);
  mesh.Unlock();
  EXPECT_FALSE(remade);

  EXPECT_EQ(device.ReleaseDefaultPool(), 1u);
  EXPECT_TRUE(mesh.VertexBufferLost());
  device.ClearCalls();
  DX_V::PT* v = mesh.Lock(&remade);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(remade);
  v[5] = DX_V::PT{1, 2, 3, 4, 5};
  mesh.Unlock();
  EXPECT_NE(mesh.vertexBuffer.get(), first);
  EXPECT_FALSE(mesh.VertexBufferLost());
  EXPECT_EQ(mesh.vertexCount, 6u);
  const auto made = device.CallsOf(CallKind::CreateVertexBuffer);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->size, 6 * sizeof(DX_V::PT));
  EXPECT_EQ(made[0]->pool, gfx::Pool::Default);
  EXPECT_EQ(made[0]->usage, gfx::usage::kDynamic | gfx::usage::kWriteOnly);
  EXPECT_EQ(device.LiveResources(gfx::Pool::Default), 1u);

  ASSERT_NE(mesh.Lock(&remade), nullptr);
  mesh.Unlock();
  EXPECT_FALSE(remade);
  EXPECT_EQ(device.CountOf(CallKind::CreateVertexBuffer), 1u);
}

// A lock refused while the device still holds the buffer is only a failed
// lock: nothing is made, the buffer and its size stay.
TEST(DynamicMesh, ALockRefusedForAnotherReasonMakesNothing) {
  TestServices services;
  gfx::RecordingDevice& device = services.device;
  DS_SimpleMesh<DX_V::PCT> mesh;
  ASSERT_TRUE(mesh.CreateDynamicVertexBuffer(4));
  auto* vb = dynamic_cast<gfx::RecordingVertexBuffer*>(mesh.vertexBuffer.get());
  ASSERT_NE(vb, nullptr);
  vb->refuseLocks = true;
  device.ClearCalls();
  for (int i = 0; i < 3; ++i) {
    bool remade = true;
    EXPECT_EQ(mesh.Lock(&remade), nullptr);
    mesh.Unlock();
    EXPECT_FALSE(remade);
    EXPECT_FALSE(mesh.Fill(nullptr, 0));
  }
  EXPECT_EQ(device.CountOf(CallKind::CreateVertexBuffer), 0u);
  EXPECT_EQ(mesh.vertexBuffer.get(), vb);
  EXPECT_EQ(mesh.vertexCount, 4u);
}

// Without a device, or when it refuses, there is no buffer to draw from; a
// lost one is tried again by the next lock.
TEST(DynamicMesh, MakingItFailsLeavesNoBufferAndTheNextLockTriesAgain) {
  TestServices services;
  gfx::RecordingDevice& device = services.device;
  DS_SimpleMesh<DX_V::PCT> mesh;
  EXPECT_FALSE(mesh.CreateDynamicVertexBuffer(0));
  EXPECT_FALSE(mesh.VertexBufferLost());
  device.refuseVertexBuffers = true;
  EXPECT_FALSE(mesh.CreateDynamicVertexBuffer(4));
  EXPECT_EQ(mesh.vertexBuffer, nullptr);
  EXPECT_EQ(mesh.vertexCount, 0u);
  EXPECT_FALSE(mesh.VertexBufferLost());  // never made: nothing to make again
  EXPECT_EQ(mesh.Lock(), nullptr);

  device.refuseVertexBuffers = false;
  ASSERT_TRUE(mesh.CreateDynamicVertexBuffer(4));
  device.ReleaseDefaultPool();
  services.services.device = nullptr;
  EXPECT_EQ(mesh.Lock(), nullptr);
  EXPECT_EQ(mesh.vertexBuffer, nullptr);
  EXPECT_TRUE(mesh.VertexBufferLost());
  services.services.device = &device;
  bool remade = false;
  EXPECT_NE(mesh.Lock(&remade), nullptr);
  mesh.Unlock();
  EXPECT_TRUE(remade);
}

}  // namespace
