/*
 * Turns one ladder run into a diagnosis and paces the runs. Diagnose picks the earliest failed
 * step, FaultOf maps that step (and, for Http, its status) to a Fault, and Texts gives the Fault
 * its two counter texts. RetryBackoff::Next turns each run's Fault into the wait before the next
 * run.
 */
#include "diagnosis/LadderSteps.h"

#include <algorithm>

namespace zent {
namespace {

Diagnosis Texts(Fault fault, int status = 0) {
  switch (fault) {
    case Fault::None: return {fault, 0, "", ""};
    case Fault::CableUnplugged: return {fault, 0, "网线未连接", "请检查网线"};
    case Fault::NoAddress: return {fault, 0, "未获得网络地址", "请检查路由器是否开机，或重新插拔网线"};
    case Fault::GatewaySilent: return {fault, 0, "路由器无响应", "请检查路由器的电源和网线"};
    case Fault::NoServerFound: return {fault, 0, "未找到服务器", "请确认服务器已开机并在同一网络"};
    case Fault::PortClosed: return {fault, 0, "服务器端口未开放", "请启动餐饮服务"};
    case Fault::NoHttpAnswer: return {fault, 0, "服务器无应答", "请重启餐饮服务"};
    // Only ServerError and PageMissing carry the status, and only their texts hold the "%s" it
    // fills.
    case Fault::ServerError: return {fault, status, "服务器出错 (HTTP %s)", "请重启餐饮服务"};
    case Fault::PageMissing: return {fault, status, "页面不存在 (HTTP %s)", "请检查服务器地址"};
    case Fault::PageFailed: return {fault, 0, "页面未能加载", "请稍候，将自动重试"};
  }
  return {};
}

Fault FaultOf(const StepResult& failed) {
  switch (failed.step) {
    case LadderStep::Link: return Fault::CableUnplugged;
    case LadderStep::Address: return Fault::NoAddress;
    case LadderStep::Gateway: return Fault::GatewaySilent;
    case LadderStep::Server: return Fault::NoServerFound;
    case LadderStep::Port: return Fault::PortClosed;
    case LadderStep::Http:
      // 503 maps to ServerError and 404 to PageMissing. A failed Http step with status 0 (no
      // answer) or any other code outside 200–399 maps to NoHttpAnswer.
      if (failed.httpStatus >= 500) return Fault::ServerError;
      if (failed.httpStatus >= 400) return Fault::PageMissing;
      return Fault::NoHttpAnswer;
    case LadderStep::Page: return Fault::PageFailed;
  }
  return Fault::PageFailed;
}

}  // namespace

Diagnosis Diagnose(const std::vector<StepResult>& results) {
  const StepResult* first = nullptr;
  for (const StepResult& r : results) {
    // The choice goes by step order, not by the order of `results`: failures at Port and Gateway,
    // in any order, give the Gateway fault.
    if (r.outcome == StepOutcome::Failed && (!first || r.step < first->step)) first = &r;
  }
  if (!first) return Texts(Fault::None);
  const Fault fault = FaultOf(*first);
  return Texts(fault, fault == Fault::ServerError || fault == Fault::PageMissing ? first->httpStatus : 0);
}

const char* LadderStepName(LadderStep step) {
  switch (step) {
    case LadderStep::Link: return "网络连接";
    case LadderStep::Address: return "网络地址";
    case LadderStep::Gateway: return "路由器";
    case LadderStep::Server: return "服务器地址";
    case LadderStep::Port: return "服务器端口";
    case LadderStep::Http: return "服务器应答";
    case LadderStep::Page: return "页面";
  }
  return "";
}

std::chrono::seconds RetryBackoff::Next(Fault fault) {
  const bool fixedHere = fault == Fault::CableUnplugged || fault == Fault::NoAddress || fault == Fault::NoServerFound;
  // next_ doubles on every call, whichever fault is asked about. A cable fault waits 2, 4, 8, 16,
  // then 30 s (32 is capped). A port fault waits 2, 4, then 5 s. After three port-fault calls
  // next_ is already 16, so a cable fault that follows waits 16 s.
  const std::chrono::seconds wait = fixedHere ? next_ : std::min(next_, kLongestElsewhere);
  next_ = std::min(next_ * 2, kLongest);
  return wait;
}

}  // namespace zent
