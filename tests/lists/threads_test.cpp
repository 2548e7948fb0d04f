// SPDX-License-Identifier: MIT
// Threads inserting and removing on one shared list through a real lock:
// afterwards every entry is accounted for and the links agree both ways.
// Run under ThreadSanitizer by the tsan preset.
#include <algorithm>  // std::count
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lists_fixtures.h"
#include "mutex_section.h"
#include "tevrin/lists.h"

namespace {

using namespace lists_test;

constexpr int kThreads = 8;
constexpr int kRounds = 2000;
constexpr int kKeptPerThread = kRounds / 4;

// Datum of thread t, item i: an address inside that thread's own array.
struct Item {
  int thread;
  int index;
};

char ItemLabel(void* data) { return data == nullptr ? '-' : 'i'; }

TEST(ListThreads, ConcurrentInsertsAndRemovesKeepEveryEntry) {
  MutexSectionFactory locks;
  Probe<List> list(&locks);
  std::vector<std::vector<Item>> items(kThreads, std::vector<Item>(kRounds));
  std::vector<std::vector<void*>> kept(kThreads);

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<void*>& mine = kept[t];
      void* previous = nullptr;
      for (int i = 0; i < kRounds; ++i) {
        items[t][i] = {t, i};
        // Alternate between the ends and next to this thread's last entry,
        // which no other thread removes.
        const List::Side side = i % 2 == 0 ? List::Left : List::Right;
        void* handle = list.Insert(&items[t][i], side, i % 3 == 0 ? previous : nullptr);
        if (i % 4 == 3) {
          list.Remove(handle);
          if (i % 8 == 7 && !mine.empty()) {
            list.Remove(mine.back());
            mine.pop_back();
            previous = mine.empty() ? nullptr : mine.back();
          }
        } else {
          mine.push_back(handle);
          previous = handle;
        }
      }
      // Give back all but kKeptPerThread of them.
      while (mine.size() > static_cast<std::size_t>(kKeptPerThread)) {
        list.Remove(mine.front());
        mine.erase(mine.begin());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  // Every entry that a thread kept is in the list exactly once, holding the
  // datum it was inserted with, and nothing else is.
  EXPECT_EQ(list.Order(ItemLabel).size(), static_cast<std::size_t>(kThreads * kKeptPerThread));
  std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kRounds, 0));
  for (void* handle = list.GetMost(List::Left); handle != nullptr;
       handle = list.GetNext(List::Right, handle)) {
    const Item* item = static_cast<const Item*>(list.Access(handle));
    ASSERT_NE(item, nullptr);
    ++seen[item->thread][item->index];
  }
  for (int t = 0; t < kThreads; ++t) {
    for (void* handle : kept[t]) {
      const Item* item = static_cast<const Item*>(list.Access(handle));
      ASSERT_EQ(item->thread, t);
      EXPECT_EQ(seen[t][item->index], 1);
      seen[t][item->index] = 0;
    }
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(seen[t][i], 0) << "stray entry " << t << ":" << i;
  }
}

TEST(ANIListThreads, NodesComeAndGoFromManyThreads) {
  MutexSectionFactory locks;
  NodeListProbe list(&locks);
  std::vector<std::vector<std::unique_ptr<Named>>> kept(kThreads);

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        auto node =
            std::make_unique<Named>(&list, static_cast<char>('a' + t), i % 2 == 0 ? List::Left : List::Right);
        if (i % 3 != 0) kept[t].push_back(std::move(node));  // the others unlink here
        if (i % 5 == 0 && !kept[t].empty()) kept[t].erase(kept[t].begin());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  const std::string order = list.Order(NameOf);
  std::size_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    const auto mineInList = std::count(order.begin(), order.end(), static_cast<char>('a' + t));
    EXPECT_EQ(static_cast<std::size_t>(mineInList), kept[t].size());
    for (const auto& node : kept[t])
      EXPECT_EQ(list.Access(node->Handle()), static_cast<ANINode*>(node.get()));
    total += kept[t].size();
  }
  EXPECT_EQ(order.size(), total);
}

}  // namespace
