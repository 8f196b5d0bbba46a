// One rendered frame (update + draw + present) at 1280 x 720 with the software
// renderer: the demo scene, and a level-sized scene with 500 sprites, a
// 2,000-point ground and 30 UI elements (one a clock that changes every frame)
// while the camera scrolls.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cmath>
#include <string>

#include "platform/RenderTestSupport.h"
#include "platform/present/Camera.h"
#include "platform/present/Ui.h"

namespace {

using wompel::test::PresentEngine;

std::string levelScene() {
  const char* sprites[] = {"pickup_flasche", "obstacle_fass", "obstacle_kiste", "cloud_0", "obstacle_schild"};
  std::string s = R"({"format": 1, "name": "benchLevel", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 8.75}]},
    {"name": "Ground", "components": [{"type": "ShapeRenderer", "shape": "Strip", "thickness": 6,
      "color": "#a86a3c", "outlineColor": "#7acb4a", "outlineWidth": 0.3, "points": [)";
  for (int i = 0; i < 2000; ++i) {
    float x = -20 + i * 0.5f;
    s += (i ? "," : "") + std::string("[") + std::to_string(x) + "," + std::to_string(-5 + 1.5f * std::sin(x * 0.2f)) + "]";
  }
  s += "]}]}";
  for (int i = 0; i < 500; ++i)
    s += R"(, {"name": "S)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i * 2.0f - 10) + "," +
         std::to_string(-2 + (i % 5)) + R"(], "components": [{"type": "SpriteRenderer", "sprite": ")" + sprites[i % 5] + R"("}]})";
  s += R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
  for (int i = 0; i < 30; ++i) {
    bool text = i % 2;
    s += std::string(i ? "," : "") + R"({"name": "U)" + std::to_string(i) + R"(", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "anchoredPosition": [)" +
         std::to_string(100 + (i % 10) * 170) + "," + std::to_string(-60 - (i / 10) * 90) + R"(], "sizeDelta": [160, 80]},)" +
         (text ? R"({"type": "Text", "text": "Punkte: )" + std::to_string(i * 100) + R"(", "fontSize": 30}]})"
               : R"({"type": "Image", "sprite": "ui_heart"}]})");
  }
  s += "]}]}";
  return s;
}

void BM_DemoScene(benchmark::State& state) {
  PresentEngine e(1280, 720, true);
  e->scenes().loadScene("demo");
  e.frames(30);  // textures and text are cached after the first frames
  for (auto _ : state) e->runFrame(1.0f / 60.0f);
}
BENCHMARK(BM_DemoScene)->Unit(benchmark::kMillisecond);

void BM_LevelScene(benchmark::State& state) {
  PresentEngine e(1280, 720, true);
  e.spawn(levelScene());
  wompel::Transform& cam = e.obj("Main Camera").transform();
  // The race clock: a text that changes every frame, so its texture is made anew each time.
  auto* clock = e.obj("Canvas/U1").getComponent<wompel::Text>();
  e.frames(30);
  float x = 0;
  int frame = 0;
  for (auto _ : state) {
    x += 0.15f;  // scrolls like a race, so culling and new sprites are part of the cost
    if (x > 900) x = 0;
    cam.setPosition({x, 0, -10});
    ++frame;
    clock->text = "00:" + std::to_string(10 + frame / 60 % 50) + ":" + std::to_string(100 + frame % 900);
    e->runFrame(1.0f / 60.0f);
  }
  state.counters["drawn"] = e.render().drawnRenderers();
}
BENCHMARK(BM_LevelScene)->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()
