#include "gateway/MetricsServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <chrono>

namespace orlenta::gateway {

namespace {

const QByteArray kContentType = QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");

}  // namespace

class TMetricsServer::TImpl {
 public:
  TImpl(const std::string& gateway, const TMetricsConfig& config, const TMeterTable& table, FiguresFn figures)
      : gateway_(gateway),
        version_(QCoreApplication::applicationVersion().toStdString()),
        config_(config),
        table_(table),
        figures_(std::move(figures)) {
    // Any method reaches the handler, so that a wrong one is told apart from a wrong
    // path; every other path gets Qt's own 404.
    http_.route(QStringLiteral("/metrics"),
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                  Answer(request, std::move(responder));
                });
  }

  std::uint16_t Port() const { return port_; }

  bool Listen(std::string& error) {
    const bool v6 = config_.Listen.Host.find(':') != std::string::npos;
    const std::string shown =
        (v6 ? "[" + config_.Listen.Host + "]" : config_.Listen.Host) + ":" + std::to_string(config_.Listen.Port);
    const QHostAddress host(QString::fromStdString(config_.Listen.Host));
    const QHostAddress address =
        host.isNull() && config_.Listen.Host == "localhost" ? QHostAddress(QHostAddress::LocalHost) : host;
    if (address.isNull()) {
      error = "metrics: " + config_.Listen.Host + " is no IP address to listen on";
      return false;
    }
    // Our own socket, bound to the HTTP server once it listens: QHttpServer::listen
    // returns no reason when the port cannot be had.
    auto tcp = std::make_unique<QTcpServer>();
    if (!tcp->listen(address, config_.Listen.Port)) {
      error = "metrics: cannot listen on " + shown + ": " + tcp->errorString().toStdString();
      return false;
    }
    port_ = tcp->serverPort();
    http_.bind(tcp.release());  // the HTTP server takes it as its child
    return true;
  }

 private:
  void Answer(const QHttpServerRequest& request, QHttpServerResponder&& responder) const {
    const QHttpServerRequest::Method method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
      QHttpServerResponse refused(QHttpServerResponse::StatusCode::MethodNotAllowed);
      refused.addHeader(QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, HEAD"));
      return refused.write(std::move(responder));
    }
    TServiceFigures figures = figures_();
    figures.Version = version_;
    const std::string text = MetricsText(gateway_, table_, figures, table_.Now());
    const QByteArray body(text.data(), static_cast<qsizetype>(text.size()));
    if (method == QHttpServerRequest::Method::Get)
      return QHttpServerResponse(kContentType, body).write(std::move(responder));
    // Qt 6.4 would send a response's body to HEAD as well, and its Content-Length is
    // that of the body given: the headers are written here, with the length GET gives.
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeaders({{QByteArrayLiteral("Content-Type"), kContentType},
                            {QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())}});
    responder.writeBody(QByteArray());
  }

  std::uint16_t port_ = 0;
  std::string gateway_;
  std::string version_;
  TMetricsConfig config_;
  const TMeterTable& table_;
  FiguresFn figures_;
  QHttpServer http_;
};

TMetricsServer::TMetricsServer(const std::string& gateway, const TMetricsConfig& config, const TMeterTable& table,
                               FiguresFn figures, QObject* parent)
    : QObject(parent), impl_(std::make_unique<TImpl>(gateway, config, table, std::move(figures))) {}

TMetricsServer::~TMetricsServer() = default;

std::uint16_t TMetricsServer::Port() const { return impl_->Port(); }

bool TMetricsServer::Listen(std::string& error) {
  listening_ = listening_ || impl_->Listen(error);
  return listening_;
}

}  // namespace orlenta::gateway
