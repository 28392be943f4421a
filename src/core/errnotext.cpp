#include "core/errnotext.h"

#include <cerrno>
#include <cstring>

QString errnoText(int err)
{
    switch (err) {
    case ENOSPC:
        return QStringLiteral("el disco está lleno: no queda espacio libre");
    case EDQUOT:
        return QStringLiteral("se ha agotado el espacio en disco asignado a este usuario (cuota)");
    case EACCES:
        return QStringLiteral("este usuario no tiene permiso para usar el archivo o su carpeta");
    case EPERM:
        return QStringLiteral("el sistema no permite esta operación a este usuario");
    case EROFS:
        return QStringLiteral("la unidad es de solo lectura: no se puede escribir en ella");
    case EISDIR:
        return QStringLiteral("en ese lugar hay una carpeta, no un archivo");
    case ENOENT:
        return QStringLiteral("el archivo o la carpeta no existe");
    case ELOOP:
        return QStringLiteral("demasiados enlaces simbólicos encadenados, o un enlace que lleva a sí mismo");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre o la ruta del archivo es demasiado largo");
    case EIO:
        return QStringLiteral("error de lectura o escritura en el disco (puede estar dañado o desconectado)");
    case EBUSY:
        return QStringLiteral("el archivo o el dispositivo está ocupado");
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso por un programa en ejecución");
    case ENXIO:
        return QStringLiteral("el dispositivo no existe o no está conectado");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}
