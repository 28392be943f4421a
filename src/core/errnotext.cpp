/*
 * Puts the cause of a failed system call or Qt file operation into a Spanish phrase that begins in
 * lower case and has no final stop, so that it fits inside a longer sentence. Qt's error category
 * is looked at first: some categories have their own phrase, others borrow the one for the
 * matching errno, and what remains is decided by the free space of the file system. The global
 * errno is not consulted, so a caller passes the number it saved from the failed call.
 */
#include "core/errnotext.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

QString errnoText(int err)
{
    switch (err) {
    case ENOSPC:
        return QStringLiteral("el disco está lleno: no queda espacio libre");
    case EDQUOT:
        return QStringLiteral("se ha agotado el espacio en disco asignado a este usuario (cuota)");
    case EFBIG:
        return QStringLiteral("el archivo supera el tamaño máximo que admiten la unidad o los límites del sistema");
    case EACCES:
        return QStringLiteral("este usuario no tiene permiso para usar el archivo o su carpeta");
    case EPERM:
        return QStringLiteral("el sistema no permite esta operación a este usuario");
    case EROFS:
        return QStringLiteral("la unidad es de solo lectura: no se puede escribir en ella");
    case EISDIR:
        return QStringLiteral("en ese lugar hay una carpeta, no un archivo");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta que debería ser una carpeta es un archivo");
    case EEXIST:
        return QStringLiteral("ya hay un archivo, una carpeta o un enlace con ese nombre");
    case ENOTEMPTY:
        return QStringLiteral("la carpeta no está vacía");
    case ENOENT:
        return QStringLiteral("el archivo o la carpeta no existe");
    case ELOOP:
        return QStringLiteral("demasiados enlaces simbólicos encadenados, o un enlace que lleva a sí mismo");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre o la ruta del archivo es demasiado largo");
    case EXDEV:
        return QStringLiteral("el archivo y su destino están en unidades distintas");
    case EIO:
        return QStringLiteral("error de lectura o escritura en el disco (puede estar dañado o desconectado)");
    case EBUSY:
        return QStringLiteral("el archivo o el dispositivo está ocupado");
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso por un programa en ejecución");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("el dispositivo no existe o no está conectado");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("hay demasiados archivos abiertos a la vez");
    case ENOMEM:
        return QStringLiteral("no hay memoria suficiente");
    case EAGAIN:
        return QStringLiteral("el recurso no está disponible en este momento; inténtelo de nuevo");
    case EINTR:
        return QStringLiteral("la operación se interrumpió");
    case EINVAL:
        return QStringLiteral("el sistema rechazó la operación con este archivo");
    // On Linux this is the same number as EOPNOTSUPP, so one label serves both; a second label for
    // the other name would not compile.
    case ENOTSUP:
        return QStringLiteral("la unidad no admite esta operación");
    case ESTALE:
    case ETIMEDOUT:
        return QStringLiteral("se perdió la conexión con la unidad de red");
    case ENOLCK:
        return QStringLiteral("la unidad no admite reservar archivos");
    case EMLINK:
        return QStringLiteral("el archivo o la carpeta tiene demasiados enlaces");
    case EBADF:
        return QStringLiteral("el archivo ya no estaba abierto");
    default: {
        // Only the number and its symbolic name: the system's text would be English.
        const char *name = ::strerrorname_np(err);
        // The name is null for a number the C library does not know, and then the number stands
        // alone: 3 gives "error del sistema 3 (ESRCH)", 9999 gives "error del sistema 9999".
        return name ? QStringLiteral("error del sistema %1 (%2)").arg(err).arg(QString::fromLatin1(name))
                    : QStringLiteral("error del sistema %1").arg(err);
    }
    }
}

QString fileErrorText(const QFileDevice &file)
{
    // Write and resize errors, and NoError after a short write, have no case here and go on to the
    // disk check below.
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("no se pudo leer el archivo del disco");
    case QFileDevice::PermissionsError:
        return errnoText(EACCES);
    case QFileDevice::OpenError:
        return QStringLiteral("no se pudo abrir el archivo");
    case QFileDevice::TimeOutError:
        return errnoText(ETIMEDOUT);
    default:
        break;
    }
    // A full disk shows as a short write with no error at all, or as a bare
    // write error: the file system tells which it was.
    struct statvfs fs {
    };
    // The handle is -1 once the file is closed, so the disk can be asked only while the caller
    // still holds the file open.
    const int fd = file.handle();
    // f_bavail leaves out the blocks reserved for root, f_bfree counts them. With 0 available and
    // 5000 free, an ordinary user is told that the disk is full, while root could still write and
    // gets the vaguer phrase.
    if (fd >= 0 && ::fstatvfs(fd, &fs) == 0 && (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0)
        return errnoText(ENOSPC);
    // Space may have been freed since the write failed, or the cause may be another, so a full
    // disk is only suggested.
    return QStringLiteral("no se pudo escribir en el disco; puede que esté lleno");
}
